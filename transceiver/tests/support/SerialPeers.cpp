/*
 * Starts external processes that play the far side of a serial link, and holds the test back until
 * each is seen to work. One socat process supplies two linked pseudo-terminals; rigctld keeps a
 * dummy radio behind a TCP port, and rigctlcom connects that radio to a serial device. The start
 * methods return false and leave the reason in whyNot_. A pty pair must be up before the emulator
 * starts on it, because the emulator's start also opens the program's end to probe the line.
 */
#include "transceiver/tests/support/SerialPeers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Generous: CI machines are small and shared.
constexpr int kStartLimitMs = 30000;

bool toolExists(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

} // namespace

// A port the system hands out now; free again for the daemon a moment later.
quint16 freeTcpPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    // The zeroed sin_port asks the kernel to pick a free port, and getsockname reads back its
    // choice. If either call fails, the function returns 0.
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

PtyPair::PtyPair() = default;

// Both descriptors on the line are closed before socat ends. The members go after this body, so
// dir_ removes its directory once the process no longer needs it.
PtyPair::~PtyPair() {
    farEnd_.reset();
    if (programEndForFlow_ >= 0)
        ::close(programEndForFlow_);
    kill();
}

bool PtyPair::start() {
    if (!toolExists(QStringLiteral("socat"))) {
        whyNot_ = QStringLiteral("socat is not installed");
        return false;
    }
    // Raw mode without echo keeps the terminal layer from changing bytes or sending them back. The
    // link gives each pty a path known in advance, whatever device number the kernel assigns.
    const auto end = [](const QString& path) {
        return QStringLiteral("pty,raw,echo=0,link=%1").arg(path);
    };
    socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat_.start(QStringLiteral("socat"), {end(programEnd()), end(farEndPath())});
    QElapsedTimer waited;
    waited.start();
    // The two links appear only once socat has made the ptys. Checking the process state ends the
    // wait early if socat exits, and qWait keeps events running so that this state stays current.
    while (!(QFileInfo::exists(programEnd()) && QFileInfo::exists(farEndPath()))) {
        if (waited.elapsed() > kStartLimitMs || socat_.state() == QProcess::NotRunning) {
            whyNot_ = QStringLiteral("socat made no pty pair");
            return false;
        }
        QTest::qWait(20);
    }
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_CLOEXEC keeps
    // this descriptor out of the processes started later.
    programEndForFlow_ =
        ::open(programEnd().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (programEndForFlow_ < 0) {
        whyNot_ = QStringLiteral("cannot open %1").arg(programEnd());
        return false;
    }
    return true;
}

// Flow control belongs to the terminal, not to one descriptor, so stopping it here also holds back
// what the program writes through its own. Needs a successful start(); with the descriptor still
// at -1 the call fails and the test aborts.
void PtyPair::suspendProgramOutput() {
    if (::tcflow(programEndForFlow_, TCOOFF) != 0)
        qFatal("cannot suspend the output of %s", qPrintable(programEnd()));
}

void PtyPair::resumeProgramOutput() {
    if (::tcflow(programEndForFlow_, TCOON) != 0)
        qFatal("cannot resume the output of %s", qPrintable(programEnd()));
}

// Opens the port at the first call and returns the same object afterwards, so start() must have
// succeeded before. A reference cannot report failure, hence the abort.
QSerialPort& PtyPair::farEnd() {
    if (!farEnd_) {
        farEnd_ = std::make_unique<QSerialPort>(farEndPath());
        farEnd_->setBaudRate(4800);
        if (!farEnd_->open(QIODevice::ReadWrite))
            qFatal("cannot open the far end %s: %s", qPrintable(farEndPath()),
                   qPrintable(farEnd_->errorString()));
    }
    return *farEnd_;
}

void PtyPair::kill() {
    if (socat_.state() == QProcess::NotRunning)
        return;
    // The signal alone does not wait; waitForFinished lets the caller rely on the line being gone
    // on return.
    socat_.kill();
    socat_.waitForFinished(kStartLimitMs);
}

// May return more than `count` bytes, since it takes all that is there: asked for 3, with 2 and
// then 4 arriving, it returns 6. At the time limit it returns what it has, so callers must check
// the size.
QByteArray readAtLeast(QSerialPort& port, qsizetype count) {
    QByteArray bytes;
    QElapsedTimer waited;
    waited.start();
    while (bytes.size() < count && waited.elapsed() < kStartLimitMs) {
        if (port.bytesAvailable() == 0)
            port.waitForReadyRead(50);
        port.clearError(); // a wait that times out leaves an error behind
        bytes.append(port.readAll());
    }
    return bytes;
}

// Asks the emulator to end and kills it only after five seconds. The daemon goes last because the
// emulator is its client.
Ts2000Emulator::~Ts2000Emulator() {
    if (emulator_.state() != QProcess::NotRunning) {
        emulator_.terminate();
        if (!emulator_.waitForFinished(5000)) {
            emulator_.kill();
            emulator_.waitForFinished(kStartLimitMs);
        }
    }
    daemon_.stop();
}

bool Ts2000Emulator::start(const QString& serialDevice, const QString& programEnd) {
    if (!toolExists(QStringLiteral("rigctlcom"))) {
        whyNot_ = QStringLiteral("rigctlcom is not installed (libhamlib-utils)");
        return false;
    }
    // The daemon comes first: its start picks the port that address() puts on the emulator's
    // command line.
    if (!daemon_.start()) {
        whyNot_ = daemon_.whyNot();
        return false;
    }
    emulator_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Model 2 is Hamlib's client for rigctld, reached at the -r address. -R names the serial
    // device to serve, and the speed after -S must match the probe's.
    emulator_.start(QStringLiteral("rigctlcom"),
                    {QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                     daemon_.address(), QStringLiteral("-R"), serialDevice, QStringLiteral("-S"),
                     QStringLiteral("4800")});
    return waitUntilEmulatorAnswers(programEnd);
}

QString Ts2000Emulator::ptt() { return daemon_.ptt(); }

DummyRigDaemon::~DummyRigDaemon() { stop(); }

bool DummyRigDaemon::start() {
    // rigctl is needed as well as the daemon, because ptt() runs it, and start() itself relies on
    // ptt().
    for (const char* tool : {"rigctld", "rigctl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            whyNot_ = QStringLiteral("%1 is not installed (libhamlib-utils)").arg(tool);
            return false;
        }
    tcpPort_ = freeTcpPort();
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("rigctld"),
                  {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-P"),
                   QStringLiteral("RIG"), QStringLiteral("-T"), QStringLiteral("127.0.0.1"),
                   QStringLiteral("-t"), QString::number(tcpPort_)});
    QElapsedTimer waited;
    waited.start();
    // A non-empty transmit state doubles as the sign of readiness: it proves that a client reached
    // the daemon and got a reply.
    while (ptt().isEmpty()) {
        if (waited.elapsed() > kStartLimitMs || daemon_.state() == QProcess::NotRunning) {
            whyNot_ = QStringLiteral("rigctld did not answer");
            return false;
        }
        QTest::qWait(100);
    }
    return true;
}

QString DummyRigDaemon::address() const { return QStringLiteral("127.0.0.1:%1").arg(tcpPort_); }

// Runs a new rigctl process for each question and blocks until it ends. A failed start, a timeout
// or a non-zero exit code all give an empty string.
QString DummyRigDaemon::ptt() const {
    QProcess rigctl;
    rigctl.start(QStringLiteral("rigctl"), {QStringLiteral("-m"), QStringLiteral("2"),
                                            QStringLiteral("-r"), address(), QStringLiteral("t")});
    if (!rigctl.waitForFinished(kStartLimitMs) || rigctl.exitCode() != 0)
        return QString();
    return QString::fromLatin1(rigctl.readAllStandardOutput()).trimmed();
}

// Does nothing once the daemon has ended, so a test may call it before the destructors do.
void DummyRigDaemon::stop() {
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(kStartLimitMs);
    }
}

bool Ts2000Emulator::waitUntilEmulatorAnswers(const QString& programEnd) {
    // Asks from the program's end of the line, then lets go of it for the program.
    QSerialPort probe(programEnd);
    probe.setBaudRate(4800);
    if (!probe.open(QIODevice::ReadWrite)) {
        whyNot_ = QStringLiteral("cannot open %1").arg(programEnd);
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray answer;
    // The answer is collected over the rounds because it may arrive in pieces: "ID0" followed by
    // "19;" still matches. The question is repeated since one sent before the emulator listens may
    // get no reply.
    while (!answer.contains("ID019;")) {
        if (waited.elapsed() > kStartLimitMs || emulator_.state() == QProcess::NotRunning) {
            whyNot_ = QStringLiteral("rigctlcom did not answer ID;");
            return false;
        }
        probe.write("ID;");
        probe.waitForBytesWritten(1000);
        probe.waitForReadyRead(300);
        probe.clearError();
        answer.append(probe.readAll());
    }
    // Anything still on its way belongs to the probe, not to the program.
    while (probe.waitForReadyRead(200))
        probe.readAll();
    probe.clearError();
    return true;
}
