// The last guard against a radio left transmitting: whatever else failed to switch it back (a
// lost "RX on", a "TX on" pressed and forgotten), transmit goes off once the keyer has been idle
// for the hang time and two seconds more.
#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QTimer;

namespace transceiver {

// The rule on plain values; times in milliseconds on any steady clock.
class TransmitWatchdog {
public:
    static constexpr long long kGraceMs = 2000;

    explicit TransmitWatchdog(long long hangMs) : limitMs_(hangMs + kGraceMs) {}
    long long limitMs() const { return limitMs_; }

    // One look: true when transmit has been on with the keyer idle for longer than the limit.
    // The idle time then starts afresh, so that a switch-off that did not get through is tried
    // again one limit later rather than at every look.
    bool expired(bool transmitting, bool keyerBusy, long long nowMs) {
        if (!transmitting || keyerBusy) {
            idleSinceMs_.reset();
            return false;
        }
        if (!idleSinceMs_)
            idleSinceMs_ = nowMs;
        if (nowMs - *idleSinceMs_ <= limitMs_)
            return false;
        idleSinceMs_.reset();
        return true;
    }

private:
    long long limitMs_;
    std::optional<long long> idleSinceMs_;
};

// Looks at the transmit state and the keyer every kPollMs and says when transmit must go off.
class TransmitWatch : public QObject {
    Q_OBJECT
public:
    using Query = std::function<bool()>;
    static constexpr int kPollMs = 100;

    TransmitWatch(long long hangMs, Query transmitting, Query keyerBusy, QObject* parent);
    long long limitMs() const { return rule_.limitMs(); }

Q_SIGNALS:
    // Transmit has been on with the keyer idle for longer than limitMs().
    void expired();

private:
    void look();

    TransmitWatchdog rule_;
    const Query transmitting_;
    const Query keyerBusy_;
    QTimer* poll_;
};

} // namespace transceiver
