#include "transceiver/SerialLink.h"

#include "transceiver/TransceiverRules.h"

#include <cerrno>
#include <stdexcept>

namespace transceiver {

namespace {

[[noreturn]] void raise(std::string_view what, int errorNumber) {
    throw std::runtime_error(serialErrorText(what, errorNumber));
}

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
    connect(port_, &QSerialPort::readyRead, this, &SerialLink::received);
}

void SerialLink::open(const QString& location) {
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

void SerialLink::close() { port_->close(); }

void SerialLink::send(std::string_view bytes) {
    for (char byte : bytes) {
        port_->clearError();
        if (port_->write(&byte, 1) != 1 || !port_->waitForBytesWritten(kByteWriteLimitMs))
            raise("WriteFile function failed", systemErrorNumber());
    }
}

int SerialLink::systemErrorNumber() const {
    const int described = errorNumberFromDescription(port_->errorString().toStdString());
    return described != 0 ? described : errorNumberOfKind(port_->error());
}

} // namespace transceiver
