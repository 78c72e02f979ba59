/*
 * Polls two queries on a timer and passes the answers to the rule object, which decides when the
 * expired signal goes out.
 */
#include "transceiver/TransmitWatchdog.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <utility>

namespace transceiver {

TransmitWatch::TransmitWatch(long long hangMs, Query transmitting, Query keyerBusy, QObject* parent)
    : QObject(parent), rule_(hangMs), transmitting_(std::move(transmitting)),
      keyerBusy_(std::move(keyerBusy)), poll_(new QTimer(this)) {
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &TransmitWatch::look);
    poll_->start();
}

void TransmitWatch::look() {
    // Asked in this order: the keyer only matters while transmit is on.
    const bool transmitting = transmitting_();
    // Without a keyer query the keyer counts as idle, so transmit alone runs the limit down.
    const bool busy = transmitting && keyerBusy_ && keyerBusy_();
    const long long nowMs = QDeadlineTimer::current().deadline();
    if (rule_.expired(transmitting, busy, nowMs))
        Q_EMIT expired();
}

} // namespace transceiver
