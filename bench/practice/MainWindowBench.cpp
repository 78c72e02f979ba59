// How long the main window's heavier handlers hold the window: a send of many groups and reading
// a full transmit buffer into the monitor. Run with QT_QPA_PLATFORM=offscreen.
#include "app/MainWindow.h"
#include "keyer/HeldEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "ui_MainWindow.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

// The timer's nanoseconds divided by 1e6 keep the fractions of a millisecond. The work runs once,
// so the figure is a single sample and not a median.
double millis(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    TestApplication application(argc, argv);
    brenoxex::holdKeying();
    TForm1 form(std::make_unique<SilentVolume>());
    form.resize(form.width(), 500);
    form.show();
    // Handles the events queued by the show, so that they do not fall into the first timed send.
    QCoreApplication::processEvents();

    for (int groups : {1000, 100000, 200000}) {
        FORM_CONTROL(form, TForm1, SpinEdit1)->setValue(groups);
        const double send = millis([&] { form.ButtonStart5Click(); });
        const double read = millis([&] { form.Button1Click(); });
        // repaint() paints before it returns; update() would just queue the paint and leave it
        // outside the timed call.
        const double paint = millis([&] { FORM_CONTROL(form, TForm1, Memo2)->repaint(); });
        std::printf("%6d groups: send %7.1f ms, Read TX-Buffer %7.1f ms (%lld characters), "
                    "repaint %5.1f ms\n",
                    groups, send, read,
                    static_cast<long long>(FORM_CONTROL(form, TForm1, Memo2)->toPlainText().size()),
                    paint);
        // Cleared after the character count was taken, so that the next round does not start with
        // this round's text.
        FORM_CONTROL(form, TForm1, Memo2)->clear();
    }
    return 0;
}
