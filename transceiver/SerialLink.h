#pragma once

#include <QObject>
#include <QSerialPort>

#include <string>
#include <string_view>

namespace transceiver {

// The transceiver's serial port: 4800 baud 8N1 without flow control. Failures raise
// std::runtime_error with texts that name the failing call and the system's error number, and on
// a second line the device and the system's words for the error.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent);

    // Opens the device at `location` and applies the line settings; on failure the port is
    // left closed.
    void open(const QString& location);
    void close();
    bool isOpen() const { return port_->isOpen(); }
    // The device the port was last opened at.
    const QString& location() const { return location_; }

    // Writes each byte on its own and waits until it has gone out before the next one.
    void send(std::string_view bytes);

    // Received bytes not read yet, at most `limit` of them.
    QByteArray read(qint64 limit) { return port_->read(limit); }
    qint64 bytesAvailable() const { return port_->bytesAvailable(); }

    // Most a single byte may take: 100 ms for the byte and 1000 ms for the write.
    static constexpr int kByteWriteLimitMs = 100 + 1000;
    static constexpr qint32 kBaudRate = 4800;
    // What the port reads ahead of the window: a peer that floods the line waits for the window
    // instead of filling memory.
    static constexpr qint64 kReadAheadBytes = 64 * 1024;

Q_SIGNALS:
    void received();
    // The device went away under an open port (unplugged, the peer ended). The port is closed
    // by then. `message` is the error in the link's form; `alreadyReported` when a failed send
    // has raised this loss already.
    void lost(const QString& message, bool alreadyReported);

private:
    bool applyLineSettings();
    int systemErrorNumber() const;
    std::string errorWords(int errorNumber) const;
    [[noreturn]] void raise(std::string_view what, int errorNumber) const;
    void portFailed(QSerialPort::SerialPortError kind);

    QSerialPort* port_;
    QString location_;
    // A send raised a failure that the loss of the device may have caused.
    bool sendFailed_ = false;
};

} // namespace transceiver
