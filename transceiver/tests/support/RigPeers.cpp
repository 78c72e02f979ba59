/*
 * Plays the radio's side of a serial line: a thread started by the constructor reads bytes from
 * the terminal, cuts them into commands, records each one and writes back the answer for the
 * chosen protocol. Transmit state set by one command shows in later status answers, while
 * frequency and mode stay constant. The record is guarded by a mutex and the flags are atomic,
 * because the test's thread uses them while the serving thread runs.
 */
#include "transceiver/tests/support/RigPeers.h"
#include "transceiver/tests/support/SerialPeers.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

FakeRadio::FakeRadio(const QString& farEnd, Speaks speaks)
    : speaks_(speaks),
      fd_(::open(farEnd.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0)
        qFatal("cannot open the far end %s", qPrintable(farEnd));
    thread_ = std::thread([this] { serve(); });
}

FakeRadio::~FakeRadio() {
    // The order matters: the flag ends the loop, the join waits for it, and the descriptor is
    // closed once the thread can no longer use it.
    stopping_ = true;
    thread_.join();
    ::close(fd_);
}

QByteArray FakeRadio::heard() const {
    const std::lock_guard lock(mutex_);
    return heard_;
}

void FakeRadio::serve() {
    QByteArray pending;
    while (!stopping_) {
        pollfd ready{fd_, POLLIN, 0};
        // The 20 ms timeout lets the loop look at stopping_ again even when nothing arrives.
        if (::poll(&ready, 1, 20) <= 0)
            continue;
        char bytes[256];
        const ssize_t got = ::read(fd_, bytes, sizeof bytes);
        if (got <= 0) { // the line is gone; wait to be stopped
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pending.append(bytes, got);
        takeCommands(pending);
    }
}

void FakeRadio::reply(const QByteArray& bytes) {
    if (!bytes.isEmpty() && ::write(fd_, bytes.constData(), bytes.size()) != bytes.size())
        qWarning("the fake radio could not answer");
}

void FakeRadio::takeCommands(QByteArray& pending) {
    const char end = speaks_ == Speaks::Kenwood ? ';' : '\xfd';
    // A read may end inside a command: of "FA;I", "FA;" is taken and "I" stays in pending for the
    // next read.
    for (qsizetype at = pending.indexOf(end); at >= 0; at = pending.indexOf(end)) {
        const QByteArray command = pending.left(at + 1);
        pending.remove(0, at + 1);
        {
            // Recorded before the answer goes out, so whoever has seen the answer also finds the
            // command in heard().
            const std::lock_guard lock(mutex_);
            heard_ += command;
        }
        if (speaks_ == Speaks::Kenwood)
            reply(kenwoodAnswer(command.chopped(1)));
        else if (command.startsWith("\xfe\xfe\x94\xe0")) // to the radio from the computer
            reply(icomAnswer(command.mid(4).chopped(1)));
    }
}

QByteArray FakeRadio::kenwoodAnswer(const QByteArray& command) {
    if (command == "ID")
        return "ID019;";
    if (command == "PS")
        return "PS1;";
    if (command == "AI")
        return "AI0;";
    if (command == "FA")
        return "FA00007025000;";
    if (command == "FB")
        return "FB00007025000;";
    if (command == "MD")
        return "MD3;";
    if (command == "KY") // room in the keyer's buffer
        return "KY0;";
    // Padded to three digits: the initial speed of 20 gives "KS020;".
    if (command == "KS")
        return QStringLiteral("KS%1;").arg(speed_, 3, 10, QChar(u'0')).toLatin1();
    if (command == "IF") // 7.025 MHz, CW, VFO A
        return QByteArray("IF00007025000") + QByteArray(5, ' ') + "+00000000" +
               (transmitting_ ? "1" : "0") + "30000000;";
    // "KS025" sets 25, which the next "KS" reads back.
    if (command.startsWith("KS") && command.size() == 5)
        speed_ = command.mid(2).toInt();
    else if (command == "TX" || command == "TX0")
        transmitting_ = true;
    else if (command == "RX")
        transmitting_ = false;
    return {};
}

QByteArray FakeRadio::icomAnswer(const QByteArray& body) {
    // The explicit length keeps the zero bytes; the lowest digit pair comes first, so this reads
    // 00 07 02 50 00 backwards.
    static const QByteArray frequency("\x00\x50\x02\x07\x00", 5); // 7.025000 MHz in BCD
    const auto frame = [](const QByteArray& answer) {
        return QByteArray("\xfe\xfe\xe0\x94") + answer + '\xfd';
    };
    const char command = body.isEmpty() ? 0 : body[0];
    if (command == '\x03')
        return frame('\x03' + frequency);
    if (command == '\x25' && body.size() == 2)
        return frame(body + frequency);
    if (command == '\x04')
        return frame(QByteArray("\x04\x03\x01", 3)); // CW, filter 1
    if (command == '\x26' && body.size() == 2)
        return frame(body + QByteArray("\x03\x00\x01", 3));
    if (body == QByteArray("\x1c\x00", 2))
        return frame(body + (transmitting_ ? '\x01' : '\x00'));
    if (body == QByteArray("\x14\x0c", 2))
        return frame(body + QByteArray("\x01\x15", 2));
    // Two bytes were the read, answered above; a third byte sets the state and falls through to
    // the OK.
    if (body.startsWith(QByteArray("\x1c\x00", 2)) && body.size() == 3)
        transmitting_ = body[2] == '\x01';
    return frame(QByteArray(1, '\xfb'));
}
