/*
 * Gives window tests the running application, a way to act on modal dialogs, and the symbols
 * waiting in the keyer. The dialog action must be set before the dialog opens, since a modal
 * dialog blocks its caller while its own event loop runs the timer.
 */
#include "tests/support/TestApplication.h"

#include "keyer/brenoxex.h"

#include <QDialog>
#include <QTimer>

TestApplication& TestApplication::instance() {
    return *qobject_cast<TestApplication*>(QCoreApplication::instance());
}

namespace {

// Looks every 10 ms; with 500 tries left it gives up after about five seconds without running the
// action.
void pollForDialog(std::function<void(QDialog&)> action, int triesLeft) {
    QTimer::singleShot(10, [action = std::move(action), triesLeft]() mutable {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            action(*dialog);
        else if (triesLeft > 0)
            pollForDialog(std::move(action), triesLeft - 1);
    });
}

} // namespace

void onNextModalDialog(std::function<void(QDialog&)> dialogAction) {
    pollForDialog(std::move(dialogAction), 500);
}

QString drainTransmit() {
    QString taken;
    for (int s = _BrenoxGetSymFromTxBuffer(); s != -1; s = _BrenoxGetSymFromTxBuffer())
        taken.append(QChar(s));
    return taken;
}
