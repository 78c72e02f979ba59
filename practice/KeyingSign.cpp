/*
 * Shows the time left while the keyer is busy. Each send moves endsAt_ further on, and a 250 ms
 * timer redraws the label until the keyer reports that it is idle, which also stops the timer.
 */
#include "practice/KeyingSign.h"

#include "keyer/brenoxex.h"
#include "practice/KeyingTime.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace practice {

KeyingSign::KeyingSign(QStatusBar& bar) : QObject(&bar), label_(new QLabel(&bar)) {
    label_->setObjectName(QStringLiteral("KeyingSign"));
    label_->hide();
    bar.addPermanentWidget(label_);
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, &KeyingSign::refresh);
    clock_.start();
}

double KeyingSign::secondsLeft() const {
    return std::max(endsAt_ - static_cast<double>(clock_.elapsed()) / 1000.0, 0.0);
}

void KeyingSign::added(double seconds) {
    // With 3 s left, a send of 5 s ends 8 s from now; an end already past counts as 0 s left.
    endsAt_ = static_cast<double>(clock_.elapsed()) / 1000.0 + secondsLeft() + seconds;
    timer_.start();
    refresh();
}

void KeyingSign::stopped() {
    endsAt_ = 0;
    refresh();
}

void KeyingSign::refresh() {
    const bool keying = _BrenoxKeyerBusy() == 1;
    if (!keying) {
        endsAt_ = 0;
        timer_.stop();
    }
    label_->setVisible(keying);
    label_->setText(QString::fromStdU16String(keyingSignText(secondsLeft())));
}

} // namespace practice
