#pragma once

#include "transceiver/RadioSettings.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace transceiver {

class RigThreadContext;
struct RigState;

// A radio reached through Hamlib. Every Hamlib call runs on the link's own thread, in the order
// asked; the caller never waits for the radio and hears back through the signals. Only
// transmitOffNow() waits, for a bounded time, for the program's end.
class RigLink : public QObject {
    Q_OBJECT
public:
    explicit RigLink(QObject* parent);
    // Transmit off and the radio closed on the link's thread, then the thread ends.
    ~RigLink() override;

    // Opens Hamlib model `modelId` at `location` (a serial device, or host:port for a network
    // model): opened() with the radio's frequency and mode, or openFailed().
    void open(int modelId, const QString& location, const RadioSettings& settings);
    // Transmit off if this link switched it on, then the radio closed: closed().
    void close();
    // True from open() until close() or the loss of the radio.
    bool isOpen() const { return open_; }
    const QString& location() const { return location_; }

    // transmitSwitched(on), or failed().
    void setTransmit(bool on);
    // Keys `text` with the radio's own keyer at `wpm`, taking about `seconds`: handed to the
    // radio a few characters at a time as it keys them, so that Stop never waits behind a
    // long text.
    void sendMorse(const QString& text, int wpm, double seconds);
    // Ahead of anything waiting: what waited for the radio's keyer dropped, and its keying
    // stopped with rig_stop_morse where the model has it, else (or where the radio refuses it)
    // by switching the radio to receive, which ends the keying of the others.
    void stopMorse();
    // The radio is, by estimate, still keying what it was given.
    bool radioKeying() const { return !keyingEnds_.hasExpired(); }

    // For the program's end: the radio's keying stopped and transmit off, ahead of anything
    // else waiting for the radio. Waits at most `limitMs` (Hamlib returns from a switch to
    // receive about 100 ms after it went out); true when it was done in time.
    bool transmitOffNow(int limitMs = kTransmitOffLimitMs);
    static constexpr int kTransmitOffLimitMs = 1000;
    // How often the link looks whether a serial device is still there.
    static constexpr int kPresenceCheckMs = 50;
    // The most characters handed to the radio's keyer at once.
    static constexpr int kMorsePiece = 12;

Q_SIGNALS:
    void opened(const QString& frequency, const QString& mode);
    void openFailed(const QString& message);
    // A call failed; the radio stays open.
    void failed(const QString& message);
    void transmitSwitched(bool on);
    // The device went away (unplugged, the daemon ended): the radio is closed by then.
    // `message` names the device.
    void lost(const QString& message);
    void closed();

private:
    // Runs `call` on the link's thread; urgent calls go ahead of those waiting.
    void post(std::function<void(RigState&)> call, bool urgent = false);
    void forget();

    QThread thread_;
    RigThreadContext* context_;       // lives on thread_
    std::unique_ptr<RigState> state_; // touched only on thread_
    bool open_ = false;
    QString location_;
    QDeadlineTimer keyingEnds_{0};
    quint64 generation_ = 0;
};

} // namespace transceiver
