#include "transceiver/SerialLink.h"

#include "transceiver/SerialLines.h"
#include "transceiver/TransceiverRules.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <sys/ioctl.h>

namespace transceiver {

namespace {

// For the failures the serial library describes in words of its own rather than the system's.
int errorNumberOfKind(QSerialPort::SerialPortError kind) {
    switch (kind) {
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::TimeoutError:
        return ETIMEDOUT;
    case QSerialPort::UnsupportedOperationError:
        return EINVAL;
    default:
        return EIO;
    }
}

} // namespace

SerialLink::SerialLink(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
    port_->setObjectName(QStringLiteral("ComPortTcvr"));
    port_->setReadBufferSize(kReadAheadBytes);
    connect(port_, &QSerialPort::readyRead, this, &SerialLink::received);
    // Queued: a loss seen inside a send is handled once the send has raised its own error.
    connect(port_, &QSerialPort::errorOccurred, this, &SerialLink::portFailed,
            Qt::QueuedConnection);
}

void SerialLink::open(const QString& location) {
    location_ = location;
    sendFailed_ = false;
    port_->setPortName(location);
    port_->clearError();
    if (!port_->open(QIODevice::ReadWrite))
        raise("Unable to open com port", systemErrorNumber());
    if (const int errorNumber = holdModemLinesLow(); errorNumber != 0) {
        port_->close();
        raise("SetCommState function failed", errorNumber);
    }
    if (!applyLineSettings()) {
        const int errorNumber = systemErrorNumber();
        port_->close();
        raise("SetCommState function failed", errorNumber);
    }
}

int SerialLink::holdModemLinesLow() {
    // The system raised RTS and DTR at the open; a radio keyed by either is on the air until
    // they are low again. One call lowers both, before anything else touches the port.
    const unsigned low = serialLines(TransmitSwitch::Cat).lowAtOpen;
    int bits = ((low & kRts) ? TIOCM_RTS : 0) | ((low & kDtr) ? TIOCM_DTR : 0);
    if (::ioctl(port_->handle(), TIOCMBIC, &bits) == 0)
        return 0;
    // A device without modem lines (a pseudo-terminal) has nothing that could key a radio.
    return errno == ENOTTY ? 0 : errno;
}

bool SerialLink::applyLineSettings() {
    return port_->setBaudRate(kBaudRate) && port_->setDataBits(QSerialPort::Data8) &&
           port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
           port_->setFlowControl(QSerialPort::NoFlowControl);
}

void SerialLink::close() {
    sendFailed_ = false;
    port_->close();
}

void SerialLink::send(std::string_view bytes) {
    bytesSent_ = 0;
    sending_ = true;
    const auto ended = qScopeGuard([this] {
        sending_ = false;
        if (std::exchange(lostWhileSending_, false))
            QMetaObject::invokeMethod(
                this, [this] { portFailed(QSerialPort::ResourceError); }, Qt::QueuedConnection);
    });
    for (char byte : bytes) {
        port_->clearError();
        if (port_->write(&byte, 1) != 1 || !waitUntilWritten())
            failWrite();
        ++bytesSent_;
    }
}

bool SerialLink::waitUntilWritten() {
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    const auto quitWhen = [&](bool done) {
        if (done)
            loop.quit();
    };
    connect(port_, &QSerialPort::bytesWritten, &loop,
            [&] { quitWhen(port_->bytesToWrite() == 0); });
    connect(port_, &QSerialPort::errorOccurred, &loop,
            [&](QSerialPort::SerialPortError kind) { quitWhen(kind != QSerialPort::NoError); });
    QTimer::singleShot(kByteWriteLimitMs, &loop, &QEventLoop::quit);
    // The user's input waits: a click must not start another command inside this one.
    if (port_->bytesToWrite() > 0 && port_->error() == QSerialPort::NoError)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!port_->isOpen() || port_->error() != QSerialPort::NoError)
        return false;
    if (port_->bytesToWrite() == 0)
        return true;
    // The program is ending (its quit ends every event loop): wait out the rest of the limit.
    const qint64 left = kByteWriteLimitMs - waited.elapsed();
    return left > 0 && port_->waitForBytesWritten(static_cast<int>(left));
}

void SerialLink::failWrite() {
    // A byte that never left would go out whenever the line moves again, into the next command.
    const bool timedOut = port_->error() == QSerialPort::NoError && port_->isOpen();
    const std::string message = timedOut
                                    ? errorText("WriteFile function failed", ETIMEDOUT)
                                    : errorText("WriteFile function failed", systemErrorNumber());
    if (port_->isOpen())
        port_->clear(QSerialPort::Output);
    sendFailed_ = true;
    throw std::runtime_error(message);
}

void SerialLink::portFailed(QSerialPort::SerialPortError kind) {
    // A device that cannot be read any more is gone (unplugged: ResourceError; a pty whose far
    // end ended: ReadError). Left open, its notifier would fire for ever. A failed or slow write
    // is the send's own business.
    const bool gone = kind == QSerialPort::ResourceError || kind == QSerialPort::ReadError;
    if (!gone || !port_->isOpen())
        return;
    if (sending_) {
        lostWhileSending_ = true;
        return;
    }
    const int errorNumber = systemErrorNumber();
    const QString message = QString::fromStdString(errorText("Com port lost", errorNumber));
    const bool alreadyReported = sendFailed_;
    close();
    Q_EMIT lost(message, alreadyReported);
}

int SerialLink::systemErrorNumber() const {
    const int described = errorNumberFromDescription(port_->errorString().toStdString());
    return described != 0 ? described : errorNumberOfKind(port_->error());
}

std::string SerialLink::errorWords(int errorNumber) const {
    // The serial library's own lock files: another program has the port open.
    const bool lockedByAnother =
        port_->error() == QSerialPort::PermissionError &&
        errorNumberFromDescription(port_->errorString().toStdString()) == 0;
    return lockedByAnother ? std::string(kPortInUse) : systemErrorWords(errorNumber);
}

std::string SerialLink::errorText(std::string_view what, int errorNumber) const {
    return serialErrorText(what, errorNumber, location_.toStdString(), errorWords(errorNumber));
}

void SerialLink::raise(std::string_view what, int errorNumber) const {
    throw std::runtime_error(errorText(what, errorNumber));
}

} // namespace transceiver
