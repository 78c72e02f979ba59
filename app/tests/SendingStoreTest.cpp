// A sending check as the program keeps it: keyed on the keyboard in the sending window, through
// the keyer on its silent clock, and found in the statistics file beside the copy checks.
#include "app/MarlekWindows.h"
#include "keyer/brenoxex.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "ui_MainWindow.h"
#include "widgets/ProgramSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#define UI(name) FORM_CONTROL(windows->form1, TForm1, name)

class SendingStoreTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir files;
    std::unique_ptr<MarlekWindows> windows;

    template <class Control> Control* control(const char* name) {
        return formControl<Control>(windows->sendingWindow, name);
    }
    QString characters() {
        return control<QPlainTextEdit>("SendDecoded")->toPlainText().remove(QLatin1Char(' '));
    }
    // A tap of a paddle keys one element; the next waits until it is read as a character. The
    // paddle is held as a finger holds it: a closing and opening within one block of the keyer's
    // rendering fall on one sample.
    void tap(Qt::Key paddle) {
        const qsizetype read = characters().size();
        QTest::keyPress(&windows->sendingWindow, paddle);
        QTest::qWait(50);
        QTest::keyRelease(&windows->sendingWindow, paddle);
        QTRY_COMPARE_WITH_TIMEOUT(characters().size(), read + 1, 10000);
    }

private Q_SLOTS:
    void init() {
        if (auto settings = programSettings())
            settings->clear();
        // Not held: the keyer keys on its silent clock (no sound server in PULSE_SERVER).
        windows = std::make_unique<MarlekWindows>(
            std::make_unique<SilentVolume>(), TTransceiverWindow::PortEnumerator{},
            UserFiles{files.filePath(QStringLiteral("keyer.conf")),
                      files.filePath(QStringLiteral("statistics.sqlite"))});
    }
    void cleanup() {
        windows.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void aCheckIsKeptInTheStatistics() {
        UI(Memo1)->setPlainText(QStringLiteral("tee"));
        UI(Sending1)->trigger();
        QVERIFY(QTest::qWaitForWindowActive(&windows->sendingWindow));
        control<QComboBox>("SendTextSource")->setCurrentIndex(2); // field 3's text
        QTest::mouseClick(control<QPushButton>("SendNewTextButton"), Qt::LeftButton);
        control<QComboBox>("SendKeyMode")->setCurrentIndex(2); // iambic B
        // Slow: a hold that a busy machine stretches stays within one element.
        control<QSpinBox>("SendKeyWpm")->setValue(10);
        tap(Qt::Key_BracketRight);
        tap(Qt::Key_BracketLeft);
        tap(Qt::Key_BracketLeft);
        QTest::keyClick(&windows->sendingWindow, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(control<QLabel>("SendScore")->text(), QStringLiteral("100 %"));
        const auto checks = windows->copyCheckWindow.statistics().sendingChecks();
        QCOMPARE(checks.size(), 1u);
        QCOMPARE(checks[0].score, 100);
        QCOMPARE(checks[0].keyMode, 2);
        QCOMPARE(checks[0].keyWpm, 10.0);
        QVERIFY(qAbs(checks[0].fist.wpm - 10) < 0.5);
    }
};

MARLEK_TEST_MAIN(SendingStoreTest)
#include "SendingStoreTest.moc"
