// The keyboard as a learner uses it, on a real display with a window manager: Esc stops keying
// from whichever of the program's windows is active, Tab leaves field 3, and a line made with
// Shift+Return goes out as the line the field shows.
#include "app/tests/WiredWindows.h"
#include "keyer/brenoxex.h"
#include "ui_MainWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>

// The macro reads the fixture's windows pointer at each use, so it finds controls of the set that
// init made for the current test.
#define UI(name) FORM_CONTROL(windows->form1, TForm1, name)

class KeyboardTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir files;
    std::unique_ptr<MarlekWindows> windows;

    // Key events and focus depend on the active window, so the helper waits until the window
    // manager has really activated it.
    void bringUp(QWidget& window) {
        window.show();
        window.raise();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    QLabel* keyingSign() { return windows->form1.findChild<QLabel*>(QStringLiteral("KeyingSign")); }

private Q_SLOTS:
    void init() { windows = wiredWindows(files); }
    // The windows go first; what they left in the transmit buffer is then drained, because the
    // keyer's functions are global and the next test would find the leftovers.
    void cleanup() {
        windows.reset();
        drainTransmit();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void escStopsKeyingFromEveryWindow() {
        bringUp(windows->form1);
        for (QWidget* window : std::initializer_list<QWidget*>{
                 &windows->form1, &windows->formSelection, &windows->transceiverWindow,
                 &windows->keyerWindow, &windows->copyCheckWindow}) {
            QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
            // Without this check the round would also pass if the click had started nothing, since
            // an idle keyer is not busy after Esc either.
            QVERIFY(_BrenoxKeyerBusy());
            bringUp(*window);
            // Esc goes to the widget that has the focus, as a real key press would, so a control
            // that handles the key itself is covered too. The window gets it only when nothing has
            // the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                            Qt::Key_Escape);
            QVERIFY2(!_BrenoxKeyerBusy(), qPrintable(window->objectName()));
        }
    }

    void tabLeavesFieldThree() {
        bringUp(windows->form1);
        UI(Memo1)->setFocus();
        QTest::keyClicks(UI(Memo1), QStringLiteral("ab"));
        QTest::keyClick(UI(Memo1), Qt::Key_Tab);
        QCOMPARE(UI(Memo1)->toPlainText(), QStringLiteral("ab"));
        QVERIFY(!UI(Memo1)->hasFocus());
    }

    void aLineMadeWithShiftReturnGoesOutAsALine() {
        bringUp(windows->form1);
        UI(Memo1)->setFocus();
        QTest::keyClicks(UI(Memo1), QStringLiteral("ab"));
        QTest::keyClick(UI(Memo1), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(UI(Memo1), QStringLiteral("cd"));
        QTest::mouseClick(UI(ButtonStart3), Qt::LeftButton);
        QCOMPARE(drainTransmit(), QStringLiteral("ab\r\ncd"));
        // The count includes the line break as CR LF: 2 + 2 + 2 = 6 characters.
        QCOMPARE(windows->form1.statusText(), QStringLiteral("6 Zeichen übertragen 2 Zeilen"));
    }

    void aSignShowsKeyingAndTheTimeLeft() {
        bringUp(windows->form1);
        QVERIFY(keyingSign() && !keyingSign()->isVisible());
        // "paris paris" at 20 WPM: 50 + 43 units of 60 ms, 5.58 s.
        UI(Memo1)->setPlainText(QStringLiteral("paris paris"));
        QTest::mouseClick(UI(ButtonStart3), Qt::LeftButton);
        QVERIFY(keyingSign()->isVisible());
        // The 5.58 s appear as 0:06, not cut down to 0:05.
        QCOMPARE(keyingSign()->text(), QStringLiteral("Keying, 0:06 left"));
        // The status texts stay beside it.
        QCOMPARE(windows->form1.statusText(), QStringLiteral("11 Zeichen übertragen 1 Zeilen"));
        // Stop has to hide the sign before trigger returns, because the next check does not wait.
        UI(Stop1)->trigger();
        QVERIFY(!keyingSign()->isVisible());
    }
};

MARLEK_TEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
