#include "transceiver/SerialLink.h"

#include "transceiver/TransceiverRules.h"

#include <cerrno>
#include <stdexcept>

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
    if (!applyLineSettings()) {
        const int errorNumber = systemErrorNumber();
        port_->close();
        raise("SetCommState function failed", errorNumber);
    }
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
    for (char byte : bytes) {
        port_->clearError();
        if (port_->write(&byte, 1) != 1 || !port_->waitForBytesWritten(kByteWriteLimitMs)) {
            sendFailed_ = true;
            raise("WriteFile function failed", systemErrorNumber());
        }
    }
}

void SerialLink::portFailed(QSerialPort::SerialPortError kind) {
    // A device that cannot be read any more is gone (unplugged: ResourceError; a pty whose far
    // end ended: ReadError). Left open, its notifier would fire for ever. A failed or slow write
    // is the send's own business.
    const bool gone = kind == QSerialPort::ResourceError || kind == QSerialPort::ReadError;
    if (!gone || !port_->isOpen())
        return;
    const int errorNumber = systemErrorNumber();
    const QString message = QString::fromStdString(serialErrorText(
        "Com port lost", errorNumber, location_.toStdString(), errorWords(errorNumber)));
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

void SerialLink::raise(std::string_view what, int errorNumber) const {
    throw std::runtime_error(
        serialErrorText(what, errorNumber, location_.toStdString(), errorWords(errorNumber)));
}

} // namespace transceiver
