#pragma once

#include <QObject>
#include <QSerialPort>

#include <string>
#include <string_view>

namespace transceiver {

// The transceiver's serial port: 4800 baud 8N1 without flow control. Failures raise
// std::runtime_error with the link's fixed texts, one for each step that can fail ("Unable to
// open com port", "SetCommState function failed" for the line settings, "WriteFile function
// failed" for a write, "Com port lost"; users and the manual know them by these words), the
// system's error number, and on a second line the device and the system's words for the error.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent);

    // Opens the device at `location`, drives RTS and DTR low before anything else and applies
    // the line settings; on failure the port is left closed.
    void open(const QString& location);
    void close();
    bool isOpen() const { return port_->isOpen(); }
    // The device the port was last opened at.
    const QString& location() const { return location_; }

    // Writes each byte on its own and waits until it has gone out before the next one, at most
    // kByteWriteLimitMs per byte. The window's events, all but the user's input, are handled
    // meanwhile, so a stalled adapter does not freeze it. A byte that fails ends the send, and
    // what it left queued is discarded: nothing of a failed command reaches the radio later.
    void send(std::string_view bytes);
    // How many bytes of the last send went out.
    std::size_t bytesSent() const { return bytesSent_; }
    // True while a send waits for its bytes to leave.
    bool sending() const { return sending_; }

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
    // 0, or the system's error number when the lines could not be lowered.
    int holdModemLinesLow();
    bool applyLineSettings();
    bool waitUntilWritten();
    [[noreturn]] void failWrite();
    int systemErrorNumber() const;
    std::string errorWords(int errorNumber) const;
    std::string errorText(std::string_view what, int errorNumber) const;
    [[noreturn]] void raise(std::string_view what, int errorNumber) const;
    void portFailed(QSerialPort::SerialPortError kind);

    QSerialPort* port_;
    QString location_;
    // A send raised a failure that the loss of the device may have caused.
    bool sendFailed_ = false;
    std::size_t bytesSent_ = 0;
    // A send is waiting for its bytes: the loss of the device is handled once it has ended.
    bool sending_ = false;
    bool lostWhileSending_ = false;
};

} // namespace transceiver
