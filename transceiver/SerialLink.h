#pragma once

#include <QObject>
#include <QSerialPort>

#include <string_view>

namespace transceiver {

// The transceiver's serial port: 4800 baud 8N1 without flow control. Failures raise
// std::runtime_error with texts that name the failing call and the system's error number.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent);

    // Opens the device at `location` and applies the line settings; on failure the port is
    // left closed.
    void open(const QString& location);
    void close();
    bool isOpen() const { return port_->isOpen(); }

    // Writes each byte on its own and waits until it has gone out before the next one.
    void send(std::string_view bytes);

    // Everything received and not read yet.
    QByteArray readAll() { return port_->readAll(); }

    // Most a single byte may take: 100 ms for the byte and 1000 ms for the write.
    static constexpr int kByteWriteLimitMs = 100 + 1000;
    static constexpr qint32 kBaudRate = 4800;

Q_SIGNALS:
    void received();

private:
    bool applyLineSettings();
    int systemErrorNumber() const;

    QSerialPort* port_;
};

} // namespace transceiver
