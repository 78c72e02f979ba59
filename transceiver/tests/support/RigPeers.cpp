#include "transceiver/tests/support/RigPeers.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kStartLimitMs = 30000;

quint16 freeTcpPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

} // namespace

DummyRigDaemon::~DummyRigDaemon() { stop(); }

bool DummyRigDaemon::start() {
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

QString DummyRigDaemon::ptt() const {
    QProcess rigctl;
    rigctl.start(QStringLiteral("rigctl"), {QStringLiteral("-m"), QStringLiteral("2"),
                                            QStringLiteral("-r"), address(), QStringLiteral("t")});
    if (!rigctl.waitForFinished(kStartLimitMs) || rigctl.exitCode() != 0)
        return QString();
    return QString::fromLatin1(rigctl.readAllStandardOutput()).trimmed();
}

void DummyRigDaemon::stop() {
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(kStartLimitMs);
    }
}

FakeKenwood::FakeKenwood(const QString& farEnd)
    : fd_(::open(farEnd.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0)
        qFatal("cannot open the far end %s", qPrintable(farEnd));
    thread_ = std::thread([this] { serve(); });
}

FakeKenwood::~FakeKenwood() {
    stopping_ = true;
    thread_.join();
    ::close(fd_);
}

QByteArray FakeKenwood::heard() const {
    const std::lock_guard lock(mutex_);
    return heard_;
}

void FakeKenwood::serve() {
    QByteArray pending;
    while (!stopping_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0)
            continue;
        char bytes[256];
        const ssize_t got = ::read(fd_, bytes, sizeof bytes);
        if (got <= 0)
            continue;
        pending.append(bytes, got);
        for (qsizetype end = pending.indexOf(';'); end >= 0; end = pending.indexOf(';')) {
            const QByteArray command = pending.left(end + 1);
            pending.remove(0, end + 1);
            {
                const std::lock_guard lock(mutex_);
                heard_ += command;
            }
            const QByteArray reply = answer(command.chopped(1));
            if (!reply.isEmpty() && ::write(fd_, reply.constData(), reply.size()) != reply.size())
                qWarning("the fake radio could not answer");
        }
    }
}

QByteArray FakeKenwood::answer(const QByteArray& command) {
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
    if (command == "KS")
        return QStringLiteral("KS%1;").arg(speed_, 3, 10, QChar(u'0')).toLatin1();
    if (command == "IF") // 7.025 MHz, receive, CW, VFO A
        return QByteArray("IF00007025000") + QByteArray(5, ' ') + "+00000000" +
               (transmitting_ ? "1" : "0") + "30000000;";
    if (command.startsWith("KS") && command.size() == 5)
        speed_ = command.mid(2).toInt();
    else if (command == "TX" || command == "TX0")
        transmitting_ = true;
    else if (command == "RX")
        transmitting_ = false;
    return {};
}
