#pragma once

#include <QProcess>
#include <QSerialPort>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Real peers for the serial link, started and stopped by the test itself.

// A pty pair made by socat: the program opens `programEnd()`, the test (or a radio emulator)
// works `farEnd()`.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // False when socat is missing or did not come up; `whyNot()` says which.
    bool start();
    const QString& whyNot() const { return whyNot_; }
    QString programEnd() const { return dir_.filePath(QStringLiteral("ttyA")); }
    QString farEndPath() const { return dir_.filePath(QStringLiteral("ttyB")); }
    // The far end opened by the test at 4800 8N1.
    QSerialPort& farEnd();
    // Takes the line away from under the program, as an unplugged adapter does.
    void kill();
    // Suspends and resumes the program's output on the line, as a hung adapter does: its writes
    // wait meanwhile.
    void suspendProgramOutput();
    void resumeProgramOutput();

private:
    // The program's end, held open by the test from the start: an open port lets no one else in.
    int programEndForFlow_ = -1;
    QTemporaryDir dir_;
    QProcess socat_;
    std::unique_ptr<QSerialPort> farEnd_;
    QString whyNot_;
};

// Hamlib's dummy radio behind rigctld on 127.0.0.1, with a transmit state that can be read back.
class DummyRigDaemon {
public:
    ~DummyRigDaemon();
    // False (with `whyNot()`) when the tools are missing or the daemon never answered.
    bool start();
    const QString& whyNot() const { return whyNot_; }
    // "127.0.0.1:PORT", as the port field takes it.
    QString address() const;
    // The transmit state as `rigctl -m 2 … t` prints it ("0" or "1"), empty when unanswered.
    QString ptt() const;
    // Ends the daemon, as a shared daemon that goes away does.
    void stop();

private:
    quint16 tcpPort_ = 0;
    QProcess daemon_;
    QString whyNot_;
};

// Hamlib's TS-2000 emulator behind a dummy rig daemon whose PTT can be read back.
class Ts2000Emulator {
public:
    ~Ts2000Emulator();
    // Starts the daemon and the emulator on `serialDevice`; false (with `whyNot()`) when the
    // tools are missing or never answered.
    bool start(const QString& serialDevice, const QString& programEnd);
    const QString& whyNot() const { return whyNot_; }
    // The dummy rig's PTT as rigctl prints it ("0" or "1"), empty when it did not answer.
    QString ptt();

private:
    bool waitUntilEmulatorAnswers(const QString& programEnd);

    DummyRigDaemon daemon_;
    QProcess emulator_;
    QString whyNot_;
};

// All bytes the far end has received, waiting until at least `count` are there.
QByteArray readAtLeast(QSerialPort& port, qsizetype count);

// A loopback TCP port the system hands out now; free again for a daemon a moment later.
quint16 freeTcpPort();
