// The keyer window: the learner's keying settings (speed, Farnsworth spacing, tone, rise time)
// and band conditions (noise, fading, interference), applied to the keyer at once and kept in a
// settings file between runs.
//
// Wiring (app/MarlekWindows.cpp), one member of the program's windows beside the main window:
//   TKeyerWindow keyerWindow(files.keyerSettings); // UserFiles: TKeyerWindow::userSettingsPath()
//       Constructed after the main window, whose start-up has opened the exchange; hidden like
//       the other windows. It applies the stored settings to the keyer at once (it works as well
//       before _BrenoxExchangeInit). The constructor's second argument is an optional parent; the
//       window stays top-level.
//   form1.connectPeers({..., &keyerWindow, ...});  // View → Keyer shows and raises it
//   keyerWindow.setStopHook([this] { form1.Stop1Click(); });   // "Stop": stops keying
//   keyerWindow.setSaveAsSoundHook([this] { saveAsSound(); }); // "Save as sound…"
//       Either button is hidden while its hook is empty. saveAsSound() renders practice with
//       TKeyerWindow::keyerSettings(), the settings the keyer keys with now.
//
// Controls, by object name (for tests and accessibility): "slider_KEY" and "spin_KEY" for each
// keyer value KEY ("wpm", "effective_wpm", "tone_hz", "rise_ms", "noise_snr_db",
// "noise_bandwidth_hz", "qsb_depth", "qsb_period_s", "qrm_offset_hz", "qrm_level_db"); the
// checkable boxes "switch_noise_snr_db", "switch_qsb_depth", "switch_qrm_level_db" turn band
// noise, fading and interference on and off; buttons "TestButton", "StopButton",
// "SaveAsSoundButton"; "StatusLabel" reports what failed. Ctrl+Up / Ctrl+Down: ±1 WPM.
// "OutputDeviceCombo" chooses where the keyer's sound goes (a radio's USB sound codec, say):
// "Default" (the sound server's default output) first, then the server's outputs as it describes
// them; remembered between runs and applied at start.
#pragma once

#include "keyer/KeyerSettings.h"
#include "keyerwindow/KeyerRows.h"

#include <QSettings>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractSpinBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

class TKeyerWindow : public QWidget {
    Q_OBJECT
public:
    // Reads and keeps the keyer's settings in the INI file at `settingsPath`. Anything there but
    // a regular file (or a link to one) is left alone: the keyer keeps its defaults, nothing is
    // saved, and "StatusLabel" (and the program's error output) says why, naming the path.
    explicit TKeyerWindow(const QString& settingsPath, QWidget* parent = nullptr);

    // The user's keyer settings file: keyer.conf in the program's configuration directory, named
    // by the application's organisation and name.
    static QString userSettingsPath();

    void setStopHook(std::function<void()> hook);
    void setSaveAsSoundHook(std::function<void()> hook);

    // Keys "vvv" after whatever waits in the transmit buffer.
    void keyTest();

    // The settings the keyer keys with now, e.g. to render practice to a file the same way.
    static brenoxex::KeyerSettings keyerSettings();

private:
    struct Row {
        const keyerwindow::SettingRow* setting;
        QSlider* slider;
        QAbstractSpinBox* spin;
        double shown; // the spin box's value as last applied
    };

    void buildRows();
    QWidget* buildButtons();
    QWidget* buildOutputChoice();
    void applyStoredOutputDevice();
    void outputDeviceChosen(int index);
    void addShortcuts();
    void loadStoredSettings();
    std::optional<double> storedValue(const QString& key) const;
    void showKeyerValues();
    Row* findRow(std::string_view key);
    double spinValue(const Row& row) const;
    void setSpinValue(Row& row, double displayed);
    void spinChanged(Row& row);
    void followSpeed(double wpm);
    void switchToggled(const keyerwindow::SettingRow& setting, bool on);
    void apply(const keyerwindow::SettingRow& setting, double keyerValue);
    bool switchedOn(const keyerwindow::SettingRow& setting) const;
    bool settingsFileUsable(const QString& path, const QString& consequence);
    void save();

    std::optional<QSettings> settings_; // none while the path holds no regular file
    std::vector<Row> rows_;
    struct Switch {
        const keyerwindow::SettingRow* setting; // the value that switches the box's condition
        QGroupBox* box;
    };
    std::vector<Switch> switches_;
    QPushButton* stopButton_ = nullptr;
    QPushButton* saveAsSoundButton_ = nullptr;
    QComboBox* outputDevice_ = nullptr;
    QLabel* status_ = nullptr;
    std::function<void()> stopHook_;
    std::function<void()> saveAsSoundHook_;
};
