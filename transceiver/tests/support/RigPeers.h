#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// Real and small stand-in radios for the Hamlib link, started and stopped by the test itself.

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

// A Kenwood TS-2000 as far as Hamlib's driver asks it: it answers "ID;", "PS;", "AI;", "IF;",
// "FA;", "FB;", "MD;", "KS;", "KY;" as the radio does and takes "TX;", "RX;", "KS…;" and
// "KY …;" silently. It works the far end of a pty pair on a thread of its own and keeps every
// command it got.
class FakeKenwood {
public:
    explicit FakeKenwood(const QString& farEnd);
    ~FakeKenwood();
    // Every command received so far, each with its ";".
    QByteArray heard() const;
    bool transmitting() const { return transmitting_; }

private:
    void serve();
    QByteArray answer(const QByteArray& command);

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> transmitting_{false};
    mutable std::mutex mutex_;
    QByteArray heard_;
    int speed_ = 20;
    std::thread thread_;
};
