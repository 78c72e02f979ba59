// The sending window as the program wires it: opened from the View menu, its practice drawn from
// the main window's fields and lesson, and Stop ending what it keys.
#include "app/tests/WiredWindows.h"
#include "keyer/brenoxex.h"
#include "ui_MainWindow.h"
#include "widgets/ProgramSettings.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#define UI(name) FORM_CONTROL(windows->form1, TForm1, name)

// Each test starts with fresh windows from init(), with the sending window already open, and works
// the controls of both windows as a user would. Keying is held, so what a send queues stays in the
// transmit buffer until drainTransmit() takes it.
class SendingWiringTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir files;
    std::unique_ptr<MarlekWindows> windows;

    template <class Control> Control* sendingControl(const char* name) {
        return formControl<Control>(windows->sendingWindow, name);
    }
    // The source is the index in the combo box, as in the data rows: 0 and 1 for the groups, 2 for
    // the text, 3 for the drill.
    QString practiceFrom(int source) {
        sendingControl<QComboBox>("SendTextSource")->setCurrentIndex(source);
        QTest::mouseClick(sendingControl<QPushButton>("SendNewTextButton"), Qt::LeftButton);
        return QString::fromStdU16String(windows->sendingWindow.practiceText());
    }

private Q_SLOTS:
    // The settings are cleared before the windows are built, so that nothing an earlier test
    // stored can reach them.
    void init() {
        if (auto settings = programSettings())
            settings->clear();
        windows = wiredWindows(files);
        UI(Sending1)->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&windows->sendingWindow));
    }
    // The windows go first, so that errors recorded while they are destroyed still count. Draining
    // keeps symbols left by one test out of the next.
    void cleanup() {
        windows.reset();
        drainTransmit();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void thePracticeComesFromTheMainWindowsSources_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("groups of field 1") << 0 << QStringLiteral("[ab]{5} [ab]{5}");
        // One group and two more: the three that SpinEdit2 asks for.
        QTest::newRow("groups of field 2") << 1 << QStringLiteral("[xyz]{5}( [xyz]{5}){2}");
        // The memo's "\n" comes back as "\r\n" in the practice.
        QTest::newRow("text of field 3") << 2 << QStringLiteral("cq de test\r\nk");
        // Session 1: the learnt characters and the new ones.
        QTest::newRow("drill of the lesson")
            << 3 << QStringLiteral("[elv0asq]{5}( [elv0asq]{5}){4}");
    }
    void thePracticeComesFromTheMainWindowsSources() {
        QFETCH(int, source);
        QFETCH(QString, pattern);
        windows->form1.SetSessionClick(1);
        UI(EditSym)->setText(QStringLiteral("ab"));
        UI(SpinEdit1)->setValue(2);
        UI(EditSym2)->setText(QStringLiteral("xyz"));
        UI(SpinEdit2)->setValue(3);
        UI(Memo1)->setPlainText(QStringLiteral("cq de test\nk"));
        const QString practice = practiceFrom(source);
        // Anchored, the pattern has to cover the whole practice, so a group too many or a sixth
        // character in a group fails.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                     .match(practice)
                     .hasMatch(),
                 qPrintable(practice));
        // Drawing the practice keys nothing.
        QVERIFY(!_BrenoxKeyerBusy());
    }

    void stopEndsTheTextHeardFirst() {
        // Checks that the keyer is busy after each start; otherwise the checks after each stop
        // would pass with nothing keyed.
        const auto hear = [&] {
            QTest::mouseClick(sendingControl<QPushButton>("SendHearButton"), Qt::LeftButton);
            QVERIFY(_BrenoxKeyerBusy());
        };
        hear();
        UI(Stop1)->trigger();
        QVERIFY(!_BrenoxKeyerBusy());
        hear();
        QTest::mouseClick(sendingControl<QPushButton>("SendStopButton"), Qt::LeftButton);
        QVERIFY(!_BrenoxKeyerBusy());
        // Esc is the program's Stop, a shortcut of the main window's.
        windows->form1.show();
        hear();
        windows->sendingWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&windows->sendingWindow));
        // The key goes to the sending window, not to form1 that owns the shortcut, so this shows
        // that Esc works from there too.
        QTest::keyClick(&windows->sendingWindow, Qt::Key_Escape);
        QVERIFY(!_BrenoxKeyerBusy());
    }

    // The text heard first replaces a send still keying, stopped as the program's Stop stops it.
    void hearingFirstStopsASendAsStopDoes() {
        UI(Memo1)->setPlainText(QStringLiteral("paris"));
        QTest::mouseClick(UI(ButtonStart3), Qt::LeftButton);
        QTest::mouseClick(sendingControl<QPushButton>("SendHearButton"), Qt::LeftButton);
        // The buffer must hold the practice text and nothing else: any symbol left of "paris"
        // would make the two differ.
        QCOMPARE(drainTransmit(), QString::fromStdU16String(windows->sendingWindow.practiceText()));
    }
};

MARLEK_TEST_MAIN(SendingWiringTest)
#include "SendingWiringTest.moc"
