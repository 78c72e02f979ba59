// The keyboard as a key, on a real display with a window manager and real key events (xdotool),
// through the keyer on its silent clock: what is keyed is read, scored and measured, a held key's
// auto-repeat keys nothing, and Esc ends the sidetone while the key is still held.
#include "keyer/brenoxex.h"
#include "sending/FistPicture.h"
#include "sending/SendingWindow.h"
#include "tests/support/TestApplication.h"
#include "widgets/ProgramSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>

class SendingKeyboardTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TSendingWindow> window;
    std::vector<copycheck::SendingCheck> stored;
    QProcess xdotool;

    template <class Control> Control* control(const char* name) {
        return formControl<Control>(*window, name);
    }
    QString decoded() { return control<QPlainTextEdit>("SendDecoded")->toPlainText(); }
    // The characters read, without the word spaces a slow machine may leave between taps.
    QString characters() { return decoded().remove(QLatin1Char(' ')); }

    // Runs xdotool without waiting for it: the window must see the keys as they come.
    void keys(const QString& commands) {
        xdotool.start(QStringLiteral("xdotool"), commands.split(QLatin1Char(' ')));
        QVERIFY(xdotool.waitForStarted());
    }
    // Waits for xdotool to end, unless it has already.
    bool keysDone() { return xdotool.state() == QProcess::NotRunning || xdotool.waitForFinished(); }

    void chooseKeyMode(int mode, int wpm) {
        control<QComboBox>("SendKeyMode")->setCurrentIndex(mode);
        control<QSpinBox>("SendKeyWpm")->setValue(wpm);
        QCOMPARE(_BrenoxGetKeyerValue("key_mode"), double(mode));
        QCOMPARE(_BrenoxGetKeyerValue("key_wpm"), double(wpm));
    }

private Q_SLOTS:
    void initTestCase() {
        // PULSE_SERVER names no server: the keyer keys on its silent clock.
        QCOMPARE(_BrenoxExchangeInit(1), 0);
    }
    void init() {
        if (auto settings = programSettings())
            settings->clear();
        window = std::make_unique<TSendingWindow>();
        window->setPracticeTextProvider([](sending::TextSource) { return u"tee"; });
        stored.clear();
        window->setCheckStore(
            [this](const copycheck::SendingCheck& check) { stored.push_back(check); });
        window->show();
        window->raise();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        keysDone();
        window.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // Iambic: a tap of a paddle keys one whole element. Each tap waits for the one before to be
    // read, so that each is a character of its own however busy the machine. The dah is "]":
    // xdotool presses Left Ctrl before any Right Ctrl it is asked for, as the modifier it needs.
    void tappedPaddlesAreReadScoredAndMeasured() {
        // Slow: a hold that a busy machine stretches stays within one element.
        chooseKeyMode(1, 10);
        for (const char* key : {"bracketright", "Control_L", "Control_L"}) {
            const qsizetype read = characters().size();
            keys(QStringLiteral("keydown %1 sleep 0.05 keyup %1").arg(QLatin1String(key)));
            QTRY_COMPARE_WITH_TIMEOUT(characters().size(), read + 1, 10000);
            QVERIFY(keysDone());
        }
        QCOMPARE(characters(), QStringLiteral("TEE"));
        // Two seconds after the last element the check is made.
        QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>("SendScore")->text(), QStringLiteral("100 %"),
                                  10000);
        // The keyer's elements are exact: 10 WPM, dahs three dits long, all alike.
        QCOMPARE(control<QLabel>("SendSpeed")->text(), QStringLiteral("10 WPM"));
        QCOMPARE(control<QLabel>("SendDitDah")->text(), QStringLiteral("3.00"));
        QCOMPARE(control<QLabel>("SendEvenness")->text(), QStringLiteral("100 %"));
        QCOMPARE(formControl<TFistPicture>(*window, "SendPicture")->characters().size(), 3u);
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0].score, 100);
        QCOMPARE(stored[0].keyMode, 1);
        QCOMPARE(stored[0].keyWpm, 10.0);
        QCOMPARE(stored[0].expected, std::u16string(u"tee"));
        QCOMPARE(stored[0].characters.at(u'e').right, 2);
    }

    // A straight key held down: the display repeats the key (as auto-repeat), the window keys one
    // mark; Esc ends it while the key is still down, so that the mark is read as a character.
    void escEndsTheSidetoneOfAHeldKey() {
        chooseKeyMode(0, 20);
        keys(QStringLiteral("keydown bracketleft sleep 0.8"));
        QVERIFY(keysDone());
        QTest::qWait(0); // the key's events are handled
        QCOMPARE(decoded(), QString());
        keys(QStringLiteral("key Escape"));
        QTRY_COMPARE_WITH_TIMEOUT(decoded().size(), 1, 10000);
        keys(QStringLiteral("keyup bracketleft"));
        QVERIFY(keysDone());
    }
};

MARLEK_TEST_MAIN(SendingKeyboardTest)
#include "SendingKeyboardTest.moc"
