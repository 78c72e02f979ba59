// The sending window driven as a user drives it, keying held: what the keyboard keys, what is
// heard first and stopped, and what is remembered.
#include "sending/SendingWindow.h"
#include "keyer/HeldEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/TestApplication.h"
#include "widgets/ProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Qt reports both Ctrl keys as Key_Control; only the native X keysym tells left from right.
constexpr quint32 kControlLeft = 0xffe3;
constexpr quint32 kControlRight = 0xffe4;

// One key event as X delivers it, auto-repeated or not.
struct Key {
    bool press;
    int key;
    quint32 nativeVirtualKey = 0;
    bool autoRepeat = false;
};

} // namespace

class SendingWindowTest : public QObject {
    Q_OBJECT
private:
    std::vector<int> told; // the lines the keyer was told, in order
    std::unique_ptr<TSendingWindow> window;
    // Emptied in init but not in open, so the request a window makes while opening stays on
    // record.
    std::vector<sending::TextSource> asked;

    void open() {
        window =
            std::make_unique<TSendingWindow>(nullptr, [this](int lines) { told.push_back(lines); });
        // The final digit shows which source was asked: Field1Groups has value 0 and gives "paris
        // 1", KochDrill has value 3 and gives "paris 4".
        window->setPracticeTextProvider([this](sending::TextSource source) {
            asked.push_back(source);
            return std::u16string(u"paris ") + char16_t(u'1' + static_cast<int>(source));
        });
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Drops whatever was told while opening, so that each test counts changes from an empty
        // list.
        told.clear();
    }

    // Builds the event by hand because QTest's key functions set neither the native key nor
    // auto-repeat. It goes to the focused widget, as a real key would, or to the window when
    // nothing has focus.
    void send(const Key& key) {
        QKeyEvent event(key.press ? QEvent::KeyPress : QEvent::KeyRelease, key.key, Qt::NoModifier,
                        0, key.nativeVirtualKey, 0, QString(), key.autoRepeat);
        QApplication::sendEvent(
            QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), &event);
    }

    template <class Control> Control* control(const char* name) {
        return formControl<Control>(*window, name);
    }

private Q_SLOTS:
    // With keying held, sent symbols stay in the transmit buffer until drainTransmit takes them,
    // so the tests can read what would have been keyed.
    void initTestCase() { brenoxex::holdKeying(); }
    void init() {
        if (auto settings = programSettings())
            settings->clear();
        asked.clear();
        open();
    }
    void cleanup() {
        window.reset();
        // The buffer belongs to the keyer and outlives the window, so what is left in it would
        // otherwise show up in the next test.
        drainTransmit();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // Each row gives key events, the swap setting and the exact reports expected. A report is the
    // sum of the closed paddles: 1 for dit, 2 for dah, 3 for both, 0 for none.
    void theKeyboardKeysThePaddles_data() {
        QTest::addColumn<std::vector<Key>>("keys");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<std::vector<int>>("lines");
        const Key leftDown{true, Qt::Key_Control, kControlLeft};
        const Key leftUp{false, Qt::Key_Control, kControlLeft};
        const Key rightDown{true, Qt::Key_Control, kControlRight};
        const Key rightUp{false, Qt::Key_Control, kControlRight};
        const Key ditDown{true, Qt::Key_BracketLeft}, ditUp{false, Qt::Key_BracketLeft};
        const Key dahDown{true, Qt::Key_BracketRight}, dahUp{false, Qt::Key_BracketRight};
        QTest::newRow("left Ctrl is dit")
            << std::vector{leftDown, leftUp} << false << std::vector{1, 0};
        QTest::newRow("right Ctrl is dah")
            << std::vector{rightDown, rightUp} << false << std::vector{2, 0};
        QTest::newRow("brackets squeezed")
            << std::vector{ditDown, dahDown, ditUp, dahUp} << false << std::vector{1, 3, 2, 0};
        // A paddle stays closed while either of its keys is down. The bracket's press and the
        // release of Ctrl change nothing, so only the first press and the last release are told.
        QTest::newRow("Ctrl and bracket on one paddle")
            << std::vector{leftDown, ditDown, leftUp, ditUp} << false << std::vector{1, 0};
        // X repeats a held key as release and press pairs. Were they taken as real, this row would
        // give 1, 0, 1, 0, 1, 0.
        QTest::newRow("auto-repeat ignored")
            << std::vector{ditDown,
                           Key{false, Qt::Key_BracketLeft, 0, true},
                           Key{true, Qt::Key_BracketLeft, 0, true},
                           Key{false, Qt::Key_BracketLeft, 0, true},
                           Key{true, Qt::Key_BracketLeft, 0, true},
                           ditUp}
            << false << std::vector{1, 0};
        QTest::newRow("swapped") << std::vector{leftDown, leftUp, dahDown, dahUp} << true
                                 << std::vector{2, 0, 1, 0};
        // Shift is here because it is a modifier like Ctrl, yet must not key.
        QTest::newRow("other keys key nothing")
            << std::vector{Key{true, Qt::Key_A}, Key{false, Qt::Key_A}, Key{true, Qt::Key_Shift}}
            << false << std::vector<int>{};
    }
    void theKeyboardKeysThePaddles() {
        QFETCH(std::vector<Key>, keys);
        QFETCH(bool, swapped);
        QFETCH(std::vector<int>, lines);
        control<QCheckBox>("SendSwap")->setChecked(swapped);
        // Cleared after the swap is set, so a report caused by the setting itself would not count.
        told.clear();
        for (const Key& key : keys)
            send(key);
        QCOMPARE(told, lines);
    }

    // A paddle held while the learner turns to another window would sound on.
    void leavingTheWindowReleasesTheKeys() {
        send({true, Qt::Key_BracketLeft});
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // No release was sent for the bracket, so the 0 can only come from the window losing
        // activation.
        QCOMPARE(told, (std::vector{1, 0}));
        send({true, Qt::Key_BracketRight}); // not the window's any more
        QCOMPARE(told, (std::vector{1, 0}));
    }

    void theTextIsHeardFirstAndEscStopsItAndTheSidetone() {
        QCOMPARE(window->practiceText(), std::u16string(u"paris 1"));
        // The hook notes the length of told at the moment of the stop, which gives the order of
        // the two events: 0 means the key had not sounded yet.
        std::vector<std::size_t> stoppedAfter; // how many changes the keyer had been told
        window->setStopHook([&] {
            stoppedAfter.push_back(told.size());
            _BrenoxStop();
        });
        QTest::mouseClick(control<QPushButton>("SendHearButton"), Qt::LeftButton);
        QVERIFY(_BrenoxKeyerBusy());
        // Breaking in: the practice is stopped the program's way before the key sounds.
        send({true, Qt::Key_BracketLeft});
        // Retried, since the key may sound a little after the press that breaks in.
        QTRY_COMPARE(told, (std::vector{1}));
        // One entry of 0: the hook ran once, and before the 1 was told.
        QCOMPARE(stoppedAfter, (std::vector<std::size_t>{0}));
        QVERIFY(!_BrenoxKeyerBusy());
        // The bracket is still held, so the 0 expected below comes from Esc and not from a
        // release.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(!_BrenoxKeyerBusy());
        QCOMPARE(drainTransmit(), QString());
        QCOMPARE(told, (std::vector{1, 0}));
        // The text is keyed as it reads.
        QTest::mouseClick(control<QPushButton>("SendHearButton"), Qt::LeftButton);
        // The text starts again from its beginning, with nothing left over from the run that was
        // stopped.
        QCOMPARE(drainTransmit(), QStringLiteral("paris 1"));
    }

    void theTextComesFromTheChosenSource() {
        // Opening the window asks for exactly one text, from the default source.
        QCOMPARE(asked, (std::vector{sending::TextSource::Field1Groups}));
        QComboBox* source = control<QComboBox>("SendTextSource");
        source->setFocus();
        QTest::keyClick(source, Qt::Key_End); // the last source: the drill
        QCOMPARE(window->practiceText(), std::u16string(u"paris 4"));
        QCOMPARE(control<QLabel>("SendPracticeText")->text(), QStringLiteral("paris 4"));
        QTest::mouseClick(control<QPushButton>("SendNewTextButton"), Qt::LeftButton);
        // One request on opening, one for the change of source and one for the button.
        QCOMPARE(asked.size(), 3u);
        QCOMPARE(asked.back(), sending::TextSource::KochDrill);
    }

    void theKeySettingsAreRemembered() {
        // The defaults are checked first, so that the values set below are known to differ from
        // them and can't pass by chance.
        QCOMPARE(control<QComboBox>("SendKeyMode")->currentIndex(), 0);
        QCOMPARE(control<QSpinBox>("SendKeyWpm")->value(), 20);
        QCOMPARE(control<QSpinBox>("SendDebounce")->value(), 5);
        QVERIFY(!control<QCheckBox>("SendSwap")->isChecked());
        QComboBox* mode = control<QComboBox>("SendKeyMode");
        mode->setFocus();
        // Each Down moves one entry on, from index 0 to 2.
        QTest::keyClick(mode, Qt::Key_Down);
        QTest::keyClick(mode, Qt::Key_Down); // iambic B
        control<QSpinBox>("SendKeyWpm")->setValue(27);
        control<QSpinBox>("SendDebounce")->setValue(8);
        QTest::mouseClick(control<QCheckBox>("SendSwap"), Qt::LeftButton);
        // Reset first because open builds the new window before assigning it; without this the old
        // one would still exist while the new one reads the settings.
        window.reset();
        open();
        QCOMPARE(control<QComboBox>("SendKeyMode")->currentIndex(), 2);
        QCOMPARE(control<QSpinBox>("SendKeyWpm")->value(), 27);
        QCOMPARE(control<QSpinBox>("SendDebounce")->value(), 8);
        QVERIFY(control<QCheckBox>("SendSwap")->isChecked());
    }
};

MARLEK_TEST_MAIN(SendingWindowTest)
#include "SendingWindowTest.moc"
