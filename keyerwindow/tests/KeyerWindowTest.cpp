/*
 * Drives a real keyer window through key presses and mouse clicks, and checks what arrives in the
 * keyer, in the controls and in the settings file. The keyer belongs to the process and outlives
 * each window, so init() puts it back to its defaults and gives each test a fresh folder. A
 * restart is played by destroying the window, resetting the keyer and building a new window on the
 * same path. Switched-off conditions can read as NaN, which is why many checks go through
 * sameValue().
 */
#include "keyerwindow/KeyerWindow.h"
#include "keyer/HeldEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/TestApplication.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// The keyer's defaults, set in its table's order, which it accepts whatever it held before.
void resetKeyer() {
    for (const brenoxex::KeyerValue& value : brenoxex::keyerValues())
        QVERIFY(_BrenoxSetKeyerValue(std::string(value.name).c_str(), value.defaultValue()) == 1);
}

// Asks the keyer itself, so that a test sees whether a change really left the window.
double keyer(const char* name) { return _BrenoxGetKeyerValue(name); }

// Compares keyer values, NaN (off) equal to NaN.
bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The temporary string lives until the call returns, so the pointer from qPrintable() stays valid
// for the lookup.
QAbstractSpinBox* spin(const QWidget& window, const QString& key) {
    return formControl<QAbstractSpinBox>(window, qPrintable(QStringLiteral("spin_") + key));
}
QSlider* slider(const QWidget& window, const QString& key) {
    return formControl<QSlider>(window, qPrintable(QStringLiteral("slider_") + key));
}
QGroupBox* conditionSwitch(const QWidget& window, const QString& key) {
    return formControl<QGroupBox>(window, qPrintable(QStringLiteral("switch_") + key));
}

// Gives the number in displayed units, so a fading depth of 0.35 reads as 35. The control must be
// a QSpinBox or a QDoubleSpinBox; with another kind the second cast would yield null.
double shown(const QWidget& window, const QString& key) {
    QAbstractSpinBox* box = spin(window, key);
    if (auto* whole = qobject_cast<QSpinBox*>(box))
        return whole->value();
    return qobject_cast<QDoubleSpinBox*>(box)->value();
}

// Replaces the spin box's text and presses Enter, as a user types a value.
void typeValue(QWidget& window, const QString& key, const QString& text) {
    QAbstractSpinBox* box = spin(window, key);
    box->setFocus();
    // Selecting the old text first makes the typed characters replace it instead of joining it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    // Return completes the edit, so the callers can read the keyer right afterwards.
    QTest::keyClick(box, Qt::Key_Return);
}

// Turns a condition on or off with the space bar on its box's check box.
void toggleCondition(QWidget& window, const QString& key) {
    QGroupBox* box = conditionSwitch(window, key);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

// Stores one value the way the window finds it, under the "keyer" group and in keyer units. The
// file is written when the local QSettings is destroyed, so it is complete on return and a window
// built next reads it.
void writeStored(const QString& path, const QString& key, const QString& text) {
    QSettings stored(path, QSettings::IniFormat);
    stored.setValue(QStringLiteral("keyer/") + key, text);
}

} // namespace

// Qt Test calls init() before and cleanup() after each test and each data row. No window is open
// when a test begins; the test first prepares the keyer or the file as it needs and then builds
// one.
class KeyerWindowTest : public QObject {
    Q_OBJECT
private:
    // Declared before the window so that it is destroyed after it: the folder must still exist
    // while the window can save.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TKeyerWindow> window;
    // In a folder that does not exist yet, as on a first start.
    QString settingsPath() const {
        return dir->filePath(QStringLiteral("config/Marlek/keyer.conf"));
    }

    void openWindow() {
        // To reopen, call window.reset() first. The new window is built before the assignment
        // destroys the old one, so otherwise two windows would share the keyer and the file for a
        // moment.
        window = std::make_unique<TKeyerWindow>(settingsPath());
        window->show();
        // Focus and shortcuts need an active window; without this wait, key presses could be sent
        // too early.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

private Q_SLOTS:
    void init() {
        // Keying is held so that text put in the transmit buffer stays there until the test takes
        // it out.
        brenoxex::holdKeying();
        resetKeyer();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    // Closes the window before the next init() replaces the folder it saves into. Tests that
    // already reset it lose nothing, as a second reset does nothing.
    void cleanup() { window.reset(); }

    void startsHiddenAndLeavesTheProgramToTheMainWindow() {
        TKeyerWindow hidden(settingsPath());
        // Constructing the window must not show it, so this test does without openWindow().
        QVERIFY(hidden.isHidden());
        QVERIFY(hidden.isWindow());
        // With the attribute off, Qt does not count this window when it decides whether the last
        // one has closed, so an open keyer window cannot keep the program running.
        QVERIFY(!hidden.testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(shown(hidden, "wpm"), 20.0);
        QVERIFY(!conditionSwitch(hidden, "noise_snr_db")->isChecked());
    }

    // In the user's configuration folder, under the names the application gives itself.
    void userSettingsLiveInTheConfigurationFolder() {
        const QString configuration =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString path = TKeyerWindow::userSettingsPath();
        // The slash is part of the prefix, so a sibling folder whose name merely begins the same
        // way does not match.
        QVERIFY2(path.startsWith(configuration + QLatin1Char('/')), qPrintable(path));
        QVERIFY2(path.contains(QCoreApplication::applicationName()), qPrintable(path));
        QVERIFY(path.endsWith(QStringLiteral("/keyer.conf")));
    }

    void typedValueReachesTheKeyer_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("keyerValue");
        QTest::addColumn<QString>("unit");
        QTest::newRow("speed") << "wpm"
                               << "18" << 18.0 << " WPM";
        QTest::newRow("effective") << "effective_wpm"
                                   << "8" << 8.0 << " WPM";
        QTest::newRow("tone") << "tone_hz"
                              << "650" << 650.0 << " Hz";
        QTest::newRow("rise") << "rise_ms"
                              << "2.5" << 2.5 << " ms";
        QTest::newRow("noise bandwidth") << "noise_bandwidth_hz"
                                         << "1200" << 1200.0 << " Hz";
        QTest::newRow("fading period") << "qsb_period_s"
                                       << "25" << 25.0 << " s";
        QTest::newRow("interference offset") << "qrm_offset_hz"
                                             << "-300" << -300.0 << " Hz";
        // 1600 is above the 1500 Hz upper end, so the default of 700 must remain rather than the
        // nearest limit.
        QTest::newRow("above range: kept") << "tone_hz"
                                           << "1600" << 700.0 << " Hz";
    }
    // Types one value and follows it to the keyer, the spin box, its unit and the slider. The data
    // holds only rows whose displayed and keyer numbers agree, because one expected value serves
    // both; a fading depth would need 35 and 0.35.
    void typedValueReachesTheKeyer() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(double, keyerValue);
        QFETCH(QString, unit);
        openWindow();
        const keyerwindow::SettingRow& row = *keyerwindow::findRow(key.toStdString());
        // Keying rows have no switch and are ready at once. The others belong to a condition that
        // starts off, so their controls stay disabled until it is switched on.
        if (const keyerwindow::SettingRow* condition = keyerwindow::switchRow(row.group)) {
            QVERIFY(!spin(*window, key)->isEnabled()); // set while its condition is on
            // The key is a string view, so its length is passed along instead of relying on a
            // terminating zero.
            toggleCondition(*window,
                            QString::fromUtf8(condition->key.data(), condition->key.size()));
        }
        typeValue(*window, key, typed);
        QCOMPARE(keyer(qPrintable(key)), keyerValue);
        QCOMPARE(shown(*window, key), keyerValue);
        QVERIFY(spin(*window, key)->text().endsWith(unit));
        // The slider must have moved too, although only the spin box was touched.
        QCOMPARE(slider(*window, key)->value(), keyerwindow::sliderPosition(row, keyerValue));
    }

    // The choice of output starts at the server's default and comes back at the next start, also
    // when that device is not there (here no server answers: only "Default" is listed).
    void outputDeviceIsChosenAndRemembered() {
        openWindow();
        auto* device = formControl<QComboBox>(*window, "OutputDeviceCombo");
        QCOMPARE(device->itemText(0), QStringLiteral("Default"));
        QCOMPARE(device->currentIndex(), 0);
        // The window goes first, so that nothing it saves can overwrite the device written below.
        window.reset();
        {
            // The inner scope destroys this QSettings, and so writes the file, before the next
            // window reads it.
            QSettings stored(settingsPath(), QSettings::IniFormat);
            stored.setValue(QStringLiteral("output/device"), QStringLiteral("radio_codec"));
        }
        openWindow();
        device = formControl<QComboBox>(*window, "OutputDeviceCombo");
        // The item's data holds the name for the keyer. The stored device must stay selected
        // although the server did not list it, or one start without the radio would lose the
        // choice.
        QCOMPARE(device->currentData().toString(), QStringLiteral("radio_codec"));
        device->setFocus();
        QTest::keyClick(device, Qt::Key_Home); // back to the default, as a user picks it
        QCOMPARE(device->currentIndex(), 0);
        // The window is still open here, so the choice must have been stored when it was made, not
        // at exit.
        QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat)
                     .value(QStringLiteral("output/device"))
                     .toString(),
                 QString());
    }

    void sliderReachesTheKeyer() {
        openWindow();
        QSlider* tone = slider(*window, "tone_hz");
        tone->setFocus();
        // End jumps to the last position, the 1500 Hz limit; one step left is 10 Hz, which gives
        // 1490.
        QTest::keyClick(tone, Qt::Key_End);
        QCOMPARE(keyer("tone_hz"), 1500.0);
        QTest::keyClick(tone, Qt::Key_Left);
        QCOMPARE(keyer("tone_hz"), 1490.0);
        QCOMPARE(shown(*window, "tone_hz"), 1490.0);
        QSlider* depth = slider(*window, "qsb_depth");
        // Must come before the keys: the depth controls are disabled while fading is off, and a
        // disabled slider ignores them.
        toggleCondition(*window, "qsb_depth");
        depth->setFocus();
        QTest::keyClick(depth, Qt::Key_Home);
        QTest::keyClick(depth, Qt::Key_Right);
        QCOMPARE(keyer("qsb_depth"), 0.05); // 5 % on screen
    }

    void speedShortcutsStepOneWpm() {
        openWindow();
        // The tooltips are compared with the platform's own spelling of the shortcut, so the check
        // does not depend on how a system names its keys.
        QVERIFY(
            spin(*window, "wpm")
                ->toolTip()
                .contains(QKeySequence(Qt::CTRL | Qt::Key_Up).toString(QKeySequence::NativeText)));
        QVERIFY(slider(*window, "wpm")
                    ->toolTip()
                    .contains(
                        QKeySequence(Qt::CTRL | Qt::Key_Down).toString(QKeySequence::NativeText)));
        // From anywhere in the window, the speed's own controls included.
        for (const QString& focus : {QStringLiteral("tone_hz"), QStringLiteral("wpm")}) {
            // The speed's own spin box is the hard case: it has a use for the Up and Down keys
            // itself, and handling them there could change the speed by something other than 1.
            QWidget* focused = spin(*window, focus);
            focused->setFocus();
            // Read anew in each round, since a round ends one lower than it began: 20, 21, 20, 19,
            // and then from 19 to 20, 19, 18.
            const double before = keyer("wpm");
            QTest::keyClick(focused, Qt::Key_Up, Qt::ControlModifier);
            QCOMPARE(keyer("wpm"), before + 1);
            QTest::keyClick(focused, Qt::Key_Down, Qt::ControlModifier);
            QTest::keyClick(focused, Qt::Key_Down, Qt::ControlModifier);
            QCOMPARE(keyer("wpm"), before - 1);
            QCOMPARE(shown(*window, "wpm"), before - 1);
        }
        QCOMPARE(keyer("tone_hz"), 700.0); // the focused control did not take the keys
    }

    void effectiveSpeedFollowsDown_data() {
        QTest::addColumn<QString>("effective");
        QTest::addColumn<QStringList>("speeds"); // typed one after the other
        QTest::addColumn<double>("effectiveAfter");
        QTest::newRow("below it: follows") << "15" << QStringList{"12"} << 12.0;
        QTest::newRow("raised: stays") << "15" << QStringList{"25"} << 15.0;
        QTest::newRow("above it: stays") << "8" << QStringList{"18"} << 8.0;
        // Lowering the speed to 12 pulls the effective speed from 15 to 12, and the later 25 must
        // not bring the 15 back.
        QTest::newRow("down, then up") << "15" << QStringList{"12", "25"} << 12.0;
        // "80" typed digit by digit does not pass through 8 WPM.
        QTest::newRow("typed 80") << "18" << QStringList{"80"} << 18.0;
    }
    // The effective speed is typed first, against the default speed of 20, so 15, 8 and 18 are all
    // accepted. Each new speed then may lower it but must never raise it, and it also becomes the
    // upper limit of both effective speed controls.
    void effectiveSpeedFollowsDown() {
        QFETCH(QString, effective);
        QFETCH(QStringList, speeds);
        QFETCH(double, effectiveAfter);
        openWindow();
        typeValue(*window, "effective_wpm", effective);
        for (const QString& speed : speeds)
            typeValue(*window, "wpm", speed);
        const int speed = speeds.last().toInt();
        QCOMPARE(keyer("wpm"), double(speed));
        QCOMPARE(keyer("effective_wpm"), effectiveAfter);
        QCOMPARE(shown(*window, "effective_wpm"), effectiveAfter);
        QCOMPARE(qobject_cast<QSpinBox*>(spin(*window, "effective_wpm"))->maximum(), speed);
        const keyerwindow::SettingRow& row = *keyerwindow::findRow("effective_wpm");
        // The slider counts steps, not WPM, so its limit is the position that belongs to the
        // speed.
        QCOMPARE(slider(*window, "effective_wpm")->maximum(),
                 keyerwindow::sliderPosition(row, speed));
        // With the speed at 12 this types 13, one above the limit, and the effective speed must
        // stay at 12.
        if (speed < 80) {
            typeValue(*window, "effective_wpm", QString::number(speed + 1)); // refused
            QCOMPARE(keyer("effective_wpm"), effectiveAfter);
        }
    }

    void conditionsSwitchOnAndOff_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("keyerOn");
        QTest::addColumn<double>("keyerOff");
        QTest::newRow("noise") << "noise_snr_db"
                               << "5" << 5.0 << double(NAN);
        // Fading differs from the other two: the typed 30 is a percentage that reaches the keyer
        // as 0.3, and off is 0 instead of NaN.
        QTest::newRow("fading") << "qsb_depth"
                                << "30" << 0.3 << 0.0;
        QTest::newRow("interference") << "qrm_level_db"
                                      << "-6" << -6.0 << double(NAN);
    }
    // Takes one condition through off, on, a typed level, off and on again. The last step shows
    // that the window remembers the level itself, since the keyer holds only the off value in
    // between.
    void conditionsSwitchOnAndOff() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(double, keyerOn);
        QFETCH(double, keyerOff);
        openWindow();
        // A plain comparison would fail for noise and interference, because NaN is not equal to
        // itself.
        QVERIFY(sameValue(keyer(qPrintable(key)), keyerOff));
        QVERIFY(!spin(*window, key)->isEnabled()); // nothing to set while off
        toggleCondition(*window, key);
        QVERIFY(conditionSwitch(*window, key)->isChecked());
        // Ticking the box alone must already give the keyer a real level, before anything is
        // typed.
        QVERIFY(!sameValue(keyer(qPrintable(key)), keyerOff));
        typeValue(*window, key, typed);
        QCOMPARE(keyer(qPrintable(key)), keyerOn);
        toggleCondition(*window, key);
        QVERIFY(sameValue(keyer(qPrintable(key)), keyerOff));
        toggleCondition(*window, key); // back on at the value set before
        QCOMPARE(keyer(qPrintable(key)), keyerOn);
    }

    void interferenceOffsetStepsOverTheSignal() {
        openWindow();
        // The offset's spin box is enabled only while interference is on.
        toggleCondition(*window, "qrm_level_db");
        typeValue(*window, "qrm_offset_hz", "60");
        QAbstractSpinBox* offset = spin(*window, "qrm_offset_hz");
        // A step is 10 Hz, so 60 goes to 50, the upper edge of the hole, which is still allowed.
        QTest::keyClick(offset, Qt::Key_Down);
        QCOMPARE(keyer("qrm_offset_hz"), 50.0);
        // The step asks for 40, inside the hole. Going back to 50 would trap the user at the edge,
        // so the offset crosses to -50; the Up key below asks for -40 and crosses back to 50.
        QTest::keyClick(offset, Qt::Key_Down);
        QCOMPARE(keyer("qrm_offset_hz"), -50.0);
        QCOMPARE(shown(*window, "qrm_offset_hz"), -50.0);
        QTest::keyClick(offset, Qt::Key_Up);
        QCOMPARE(keyer("qrm_offset_hz"), 50.0);
        // A typed value is no step from an edge: -20 goes to -50 because that edge is nearer.
        typeValue(*window, "qrm_offset_hz", "-20");
        QCOMPARE(keyer("qrm_offset_hz"), -50.0);
    }

    void testKeysVvv() {
        // Keying is already held by init(); the call is repeated to get the engine, which the test
        // steps by hand.
        brenoxex::HeldEngine& engine = brenoxex::holdKeying();
        openWindow();
        QTest::mouseClick(formControl<QPushButton>(*window, "TestButton"), Qt::LeftButton);
        QCOMPARE(drainTransmit(), QStringLiteral("vvv"));
        // The buffer was drained above, so it holds exactly one "vvv" again.
        QTest::mouseClick(formControl<QPushButton>(*window, "TestButton"), Qt::LeftButton);
        // Keys a single symbol. It comes back through the receive buffer and the other two remain
        // to be sent, which shows that the test text takes the ordinary way through the keyer.
        QVERIFY(engine.keyNext());
        QCOMPARE(_BrenoxGetSymFromRxBuffer(), int('v'));
        QCOMPARE(drainTransmit(), QStringLiteral("vv"));
    }

    void aFullTransmitBufferIsReported() {
        brenoxex::holdKeying();
        openWindow();
        int put = 0;
        // Fills the buffer and counts what went in. The bound of 16777216 symbols ends the loop if
        // the buffer never reports itself full.
        while (_BrenoxPutSymToTxBuffer('e') == 1 && put < (1 << 24))
            ++put;
        // Makes sure the loop ended because the buffer was full, not because the bound was
        // reached.
        QVERIFY(_BrenoxPutSymToTxBuffer('e') == 0);
        auto* test = formControl<QPushButton>(*window, "TestButton");
        QLabel* status = formControl<QLabel>(*window, "StatusLabel");
        QTest::mouseClick(test, Qt::LeftButton);
        QVERIFY(status->text().contains(QStringLiteral("full")));
        // The count must be unchanged: the refused test added nothing, not even a first "v".
        QCOMPARE(drainTransmit().size(), put);
        // Draining made room, so the same click now succeeds and must also clear the old message.
        QTest::mouseClick(test, Qt::LeftButton);
        QVERIFY(status->text().isEmpty());
        QCOMPARE(drainTransmit(), QStringLiteral("vvv"));
    }

    void buttonsCallTheirHooks_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("stop") << "StopButton";
        QTest::newRow("save as sound") << "SaveAsSoundButton";
    }
    void buttonsCallTheirHooks() {
        QFETCH(QString, button);
        openWindow();
        auto* pushButton = formControl<QPushButton>(*window, qPrintable(button));
        QVERIFY(!pushButton->isVisible()); // no hook, no button
        int calls = 0;
        // Counts through a reference to a local variable, so the hook must not be called once this
        // function has returned.
        const auto hook = [&calls] { ++calls; };
        if (button == "StopButton")
            window->setStopHook(hook);
        else
            window->setSaveAsSoundHook(hook);
        // Setting the hook must show the button at once, in a window that is already open.
        QVERIFY(pushButton->isVisible());
        QTest::mouseClick(pushButton, Qt::LeftButton);
        QCOMPARE(calls, 1);
        // An empty hook hides the button again. It also drops the reference to the local counter
        // while the window, which cleanup() closes later, lives on.
        if (button == "StopButton")
            window->setStopHook({});
        else
            window->setSaveAsSoundHook({});
        QVERIFY(!pushButton->isVisible());
    }

    void settingsSurviveARestart() {
        openWindow();
        typeValue(*window, "wpm", "18");
        typeValue(*window, "effective_wpm", "8");
        typeValue(*window, "tone_hz", "650");
        typeValue(*window, "rise_ms", "2.5");
        toggleCondition(*window, "noise_snr_db");
        typeValue(*window, "noise_snr_db", "5");
        toggleCondition(*window, "qsb_depth");
        typeValue(*window, "qsb_depth", "30");
        toggleCondition(*window, "qrm_level_db");
        // Has to be typed before interference is switched off again, while the box still accepts
        // input.
        typeValue(*window, "qrm_offset_hz", "-300");
        toggleCondition(*window, "qrm_level_db"); // interference off again, offset kept
        // The texts are in keyer units as the file holds them, so the 30 typed for the depth
        // appears as 0.3. The noise bandwidth and the fading period were not touched and must come
        // back at their defaults, 500 and 10.
        const QString expected[][2] = {
            {"wpm", "18"},          {"effective_wpm", "8"}, {"tone_hz", "650"},
            {"rise_ms", "2.5"},     {"noise_snr_db", "5"},  {"noise_bandwidth_hz", "500"},
            {"qsb_depth", "0.3"},   {"qsb_period_s", "10"}, {"qrm_offset_hz", "-300"},
            {"qrm_level_db", "off"}};
        window.reset(); // the program ends

        // Without this the keyer would still hold the values from before, and the checks would
        // pass even if the new window read nothing.
        resetKeyer(); // the next start, with the keyer at its defaults
        // The window is not shown: the stored settings must reach the keyer from the constructor
        // alone.
        window = std::make_unique<TKeyerWindow>(settingsPath());
        for (const auto& [key, text] : expected) {
            // Turns "off" into NaN, so one comparison covers switched-off conditions and plain
            // numbers.
            const double value = *keyerwindow::parseStored(text.toStdString());
            QVERIFY2(sameValue(keyer(qPrintable(key)), value), qPrintable(key));
        }
        QCOMPARE(shown(*window, "wpm"), 18.0);
        QCOMPARE(shown(*window, "effective_wpm"), 8.0);
        QCOMPARE(shown(*window, "rise_ms"), 2.5);
        QCOMPARE(shown(*window, "qsb_depth"), 30.0);
        // The offset is shown although interference came back off: a disabled control still
        // carries its stored value.
        QCOMPARE(shown(*window, "qrm_offset_hz"), -300.0);
        QCOMPARE(slider(*window, "tone_hz")->value(),
                 keyerwindow::sliderPosition(*keyerwindow::findRow("tone_hz"), 650));
        QVERIFY(conditionSwitch(*window, "noise_snr_db")->isChecked());
        QVERIFY(conditionSwitch(*window, "qsb_depth")->isChecked());
        QVERIFY(!conditionSwitch(*window, "qrm_level_db")->isChecked());
        // A normal restart must leave no complaint behind.
        QVERIFY(formControl<QLabel>(*window, "StatusLabel")->text().isEmpty());
    }

    // Unticked at exit, each condition comes back off, at the level it had.
    void aConditionSwitchedOffKeepsItsLevelAcrossARestart_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("keyerOn");
        QTest::newRow("noise") << "noise_snr_db"
                               << "6" << 6.0;
        QTest::newRow("fading") << "qsb_depth"
                                << "35" << 0.35;
        QTest::newRow("interference") << "qrm_level_db"
                                      << "-4" << -4.0;
    }
    // The level has to survive apart from the keyer value, which is only "off" when the program
    // ends. Each row therefore checks the keyer, the shown level and the level after switching on
    // again.
    void aConditionSwitchedOffKeepsItsLevelAcrossARestart() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(double, keyerOn);
        openWindow();
        toggleCondition(*window, key);
        typeValue(*window, key, typed);
        toggleCondition(*window, key);
        window.reset(); // the program ends

        resetKeyer();
        openWindow();
        QVERIFY(!conditionSwitch(*window, key)->isChecked());
        const keyerwindow::SettingRow& row = *keyerwindow::findRow(key.toStdString());
        // isOff() covers both forms of off, NaN for noise and interference and 0 for fading.
        QVERIFY(keyerwindow::isOff(row, keyer(qPrintable(key))));
        // Compared in displayed units: 35 for the fading depth, while the keyer gets 0.35 once it
        // is on.
        QCOMPARE(shown(*window, key), typed.toDouble());
        toggleCondition(*window, key);
        QCOMPARE(keyer(qPrintable(key)), keyerOn);
    }

    // What the test puts at the settings path in place of a regular file: never a device of the
    // machine, but a FIFO (which would hold open() until a writer came) and links of the test's
    // own.
    void aSettingsFileThatIsNoRegularFileIsLeftAlone_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "is a FIFO";
        // The reason for a link speaks of what it leads to, so the reader learns that the link
        // itself is not the obstacle.
        QTest::newRow("link to a FIFO") << "link to fifo"
                                        << "which is a FIFO";
        QTest::newRow("link to nothing") << "dangling link"
                                         << "which does not exist";
        QTest::newRow("folder") << "folder"
                                << "is a folder";
    }
    // Puts an object of the given kind at the settings path, runs a window with a change in it,
    // and checks that the object is untouched, that the status names path and reason, and that the
    // keyer still works with the window.
    void aSettingsFileThatIsNoRegularFileIsLeftAlone() {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        const QString path = settingsPath();
        // Neither mkfifo() nor symlink() creates missing folders, so the parent folder has to be
        // there first.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QByteArray fifo = dir->filePath(QStringLiteral("fifo")).toLocal8Bit();
        // Made for every row, so that its state can be checked at the end whichever row runs.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const QByteArray local = path.toLocal8Bit();
        if (what == "fifo")
            QCOMPARE(::mkfifo(local.constData(), 0600), 0);
        else if (what == "link to fifo")
            QCOMPARE(::symlink(fifo.constData(), local.constData()), 0);
        else if (what == "dangling link")
            QCOMPARE(::symlink(dir->filePath(QStringLiteral("gone.conf")).toLocal8Bit().constData(),
                               local.constData()),
                     0);
        else
            QVERIFY(QDir().mkpath(path));
        // lstat() describes a link itself and does not follow it, so a link replaced by a file
        // would show up.
        struct stat before {};
        QCOMPARE(::lstat(local.constData(), &before), 0);

        openWindow(); // a FIFO opened for reading would never come back from here
        QLabel* status = formControl<QLabel>(*window, "StatusLabel");
        QVERIFY2(status->text().contains(path), qPrintable(status->text()));
        QVERIFY2(status->text().contains(reason), qPrintable(status->text()));
        QCOMPARE(shown(*window, "tone_hz"), 700.0); // the defaults
        // Changing a value gives the window a reason to save, which is what could damage the
        // object.
        typeValue(*window, "tone_hz", "800");
        QCOMPARE(keyer("tone_hz"), 800.0); // the keyer still follows the window
        // Closes the window before looking again, so that anything it writes on the way out is
        // caught as well.
        window.reset();

        struct stat after {};
        QCOMPARE(::lstat(local.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode); // left as it was, not replaced by a file
        // The same inode along with the same mode means the same object, not one removed and made
        // again.
        QCOMPARE(after.st_ino, before.st_ino);
        // Writing through the dangling link would have created its target.
        QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("gone.conf"))));
        struct stat fifoAfter {};
        QCOMPARE(::lstat(fifo.constData(), &fifoAfter), 0);
        // The FIFO behind the link must not have been replaced either.
        QVERIFY(S_ISFIFO(fifoAfter.st_mode));
    }

    // A settings file kept elsewhere and linked in: read and written through the link, which
    // stays.
    void aLinkToARegularFileIsReadAndWrittenThrough() {
        const QString target = dir->filePath(QStringLiteral("elsewhere/keyer.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        // Stored at the target, so the 18 can reach the keyer only by reading through the link.
        writeStored(target, QStringLiteral("wpm"), QStringLiteral("18"));
        const QString path = settingsPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // The first argument is the existing file, the second the name of the new link.
        QVERIFY(QFile::link(target, path));

        openWindow();
        QCOMPARE(keyer("wpm"), 18.0);
        typeValue(*window, "tone_hz", "800");
        window.reset();

        // A save that put a new file in place of the path would turn the link into a regular file
        // and leave the target out of date.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        // Opens the target directly, so the 800 found there must have been written through the
        // link.
        QSettings stored(target, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("keyer/tone_hz")).toString(), QStringLiteral("800"));
        // The value stored beforehand must survive the save of another one.
        QCOMPARE(stored.value(QStringLiteral("keyer/wpm")).toString(), QStringLiteral("18"));
    }

    // The keyer stands at 25 WPM before the window starts; each row stores one value.
    void storedValuesOutOfRangeAreIgnored_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("keyerValue");
        QTest::newRow("speed too high") << "wpm"
                                        << "200" << 25.0;
        // Rounding to the whole number a control shows would make this 5; it must not rescue a
        // stored value that is out of range.
        QTest::newRow("speed too low") << "wpm"
                                       << "4.6" << 25.0;
        QTest::newRow("speed in range") << "wpm"
                                        << "30" << 30.0;
        QTest::newRow("not a number") << "rise_ms"
                                      << "fast" << 5.0;
        QTest::newRow("infinite") << "tone_hz"
                                  << "inf" << 700.0;
        // 30 is above the speed of 25, so it is refused whole and not cut to 25; the default of 20
        // stays.
        QTest::newRow("effective above speed") << "effective_wpm"
                                               << "30" << 20.0;
        // A typed 10 would move to an edge of the hole, but a stored one is ignored and the
        // default of 200 stays.
        QTest::newRow("offset on the signal") << "qrm_offset_hz"
                                              << "10" << 200.0;
        // Only the values that switch a condition can be off; for the speed the word is no value.
        QTest::newRow("speed off") << "wpm"
                                   << "off" << 25.0;
        QTest::newRow("noise too strong") << "noise_snr_db"
                                          << "31" << double(NAN);
        QTest::newRow("noise on") << "noise_snr_db"
                                  << "-3" << -3.0;
        // The file holds keyer units, so 1.5 would be 150 %. Fading stays off at 0.
        QTest::newRow("depth beyond 100 %") << "qsb_depth"
                                            << "1.5" << 0.0;
        QTest::newRow("between steps: as shown") << "rise_ms"
                                                 << "2.46" << 2.5;
    }
    void storedValuesOutOfRangeAreIgnored() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(double, keyerValue);
        // Different from the default of 20, so the test can tell a window that keeps the keyer's
        // present speed from one that sets the default.
        QVERIFY(_BrenoxSetKeyerValue("wpm", 25) == 1);
        writeStored(settingsPath(), key, stored);
        window = std::make_unique<TKeyerWindow>(settingsPath());
        QVERIFY(sameValue(keyer(qPrintable(key)), keyerValue));
        // A bad value in another row must leave the speed alone.
        QCOMPARE(keyer("wpm"), key == "wpm" ? keyerValue : 25.0);
        const keyerwindow::SettingRow& row = *keyerwindow::findRow(key.toStdString());
        // An off value is no level to show: the control keeps a level for the next time the
        // condition is switched on, so there is nothing to compare.
        if (!keyerwindow::isOff(row, keyerValue))
            QCOMPARE(shown(*window, key), keyerwindow::toDisplay(row, keyerValue));
    }

    // A settings file that cannot be written is reported, not passed over in silence.
    void aFailedSaveIsReported() {
        // Takes the name of the folder the settings belong in, so config/Marlek cannot be created
        // below it and every save fails.
        QFile blocker(dir->filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        openWindow();
        QLabel* status = formControl<QLabel>(*window, "StatusLabel");
        // A file that is not there yet is normal on a first start and must not be reported; only
        // the save that follows fails.
        QVERIFY(status->text().isEmpty());
        typeValue(*window, "tone_hz", "800");
        QCOMPARE(keyer("tone_hz"), 800.0);
        // The message has to appear while the window is open, right after the change, when the
        // user can still act on it.
        QVERIFY(status->text().contains(QStringLiteral("could not be saved")));
    }
};

// The test class is declared in a source file, not a header, so its meta-object code is included
// after it; without that the Q_OBJECT members would have no definition.
MARLEK_TEST_MAIN(KeyerWindowTest)
#include "KeyerWindowTest.moc"
