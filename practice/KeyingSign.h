#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QLabel;
class QStatusBar;

namespace practice {

// A permanent sign in the status bar while the keyer keys, with the time left; the status
// texts beside it stay as they are.
class KeyingSign : public QObject {
public:
    explicit KeyingSign(QStatusBar& bar);

    // A send that takes `seconds` to key was put behind what the keyer still had.
    void added(double seconds);
    // Stop emptied the keyer.
    void stopped();

private:
    void refresh();
    double secondsLeft() const;

    QLabel* label_;
    QTimer timer_;
    QElapsedTimer clock_;
    double endsAt_ = 0; // seconds on clock_
};

} // namespace practice
