/*
 * Lets the user adjust the keyer through paired sliders and spin boxes, choose the sound output
 * and key a test. Each adjustment takes one path: a slider sets its spin box, whose change signal
 * runs spinChanged(), which applies the value to the keyer and saves. The keyer holds the values
 * in force, while each row's `shown` remembers the last displayed level, also while a condition is
 * off. Updates coming from the keyer block the widgets' signals so that they do not travel that
 * path again. The constructor builds the widgets first, then loads the settings file, then
 * displays what the keyer holds.
 */
#include "keyerwindow/KeyerWindow.h"

#include "keyer/brenoxex.h"
#include "keyerwindow/SoundSinks.h"
#include "widgets/SettingsFilePath.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <string>

using keyerwindow::SettingRow;

namespace {

const QKeySequence kFaster(Qt::CTRL | Qt::Key_Up);
const QKeySequence kSlower(Qt::CTRL | Qt::Key_Down);
const QString kOutputDeviceKey = QStringLiteral("output/device");
// A sound server that accepts the connection and never answers holds the window up no longer.
constexpr std::chrono::milliseconds kSinkListingLimit{500};

QString toQString(std::string_view text) {
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The keyer's C functions take a zero-terminated name, which a string_view does not promise; the
// copy does.
std::string keyOf(const SettingRow& setting) { return std::string(setting.key); }

QString storedKey(const SettingRow& setting) {
    return QStringLiteral("keyer/") + toQString(setting.key);
}

// The level of a condition's switching value while the condition is off.
QString levelKey(const SettingRow& setting) {
    return QStringLiteral("levels/") + toQString(setting.key);
}

double keyerValue(const SettingRow& setting) {
    return _BrenoxGetKeyerValue(keyOf(setting).c_str());
}

QString toolTipFor(const SettingRow& setting) {
    QString tip = QStringLiteral("%1: %2 to %3 %4")
                      .arg(toQString(setting.label))
                      .arg(setting.min)
                      .arg(setting.max)
                      .arg(toQString(setting.unit));
    if (setting.key == "wpm")
        tip += QStringLiteral(" (%1 / %2: ±1 WPM)")
                   .arg(kFaster.toString(QKeySequence::NativeText),
                        kSlower.toString(QKeySequence::NativeText));
    return tip;
}

// A typed value applies on Enter or when the box loses focus, not digit by digit: typing "80"
// must not pass through 8 WPM and pull the effective speed down with it.
QAbstractSpinBox* makeSpinBox(const SettingRow& setting, QWidget* parent) {
    const QString suffix = QLatin1Char(' ') + toQString(setting.unit);
    // The number of decimals decides the widget type, and spinValue(), setSpinValue() and the
    // signal connections find it out again by qobject_cast. In the present table only the rise
    // time gets a QDoubleSpinBox.
    if (setting.decimals == 0) {
        auto* spin = new QSpinBox(parent);
        spin->setKeyboardTracking(false);
        spin->setRange(static_cast<int>(setting.min), static_cast<int>(setting.max));
        spin->setSingleStep(static_cast<int>(setting.step));
        spin->setSuffix(suffix);
        return spin;
    }
    auto* spin = new QDoubleSpinBox(parent);
    spin->setKeyboardTracking(false);
    spin->setDecimals(setting.decimals);
    spin->setRange(setting.min, setting.max);
    spin->setSingleStep(setting.step);
    spin->setSuffix(suffix);
    return spin;
}

} // namespace

TKeyerWindow::TKeyerWindow(const QString& settingsPath, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Keyer"));
    auto* layout = new QVBoxLayout(this);
    buildRows();
    layout->addWidget(buildOutputChoice());
    layout->addWidget(buildButtons());
    // Must exist before the settings are read: settingsFileUsable(), apply() and
    // outputDeviceChosen() all write to it.
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    addShortcuts();
    // Checked before QSettings opens it: opening a FIFO waits for a writer that never comes.
    if (settingsFileUsable(settingsPath,
                           QStringLiteral("the keyer starts with its defaults, and its settings "
                                          "are not saved"))) {
        settings_.emplace(settingsPath, QSettings::IniFormat);
        loadStoredSettings();
        applyStoredOutputDevice();
    }
    // Needed without a settings file too, since the freshly built controls do not yet show the
    // keyer's values.
    showKeyerValues();
}

bool TKeyerWindow::settingsFileUsable(const QString& path, const QString& consequence) {
    const std::optional<std::string> problem = widgets::settingsFileProblem(path.toStdString());
    if (!problem)
        return true;
    // `consequence` completes the sentence, so callers pass a clause without a full stop. The same
    // text goes to the window and to the log.
    const QString message = QStringLiteral("The keyer settings file %1 %2: %3.")
                                .arg(path, QString::fromStdString(*problem), consequence);
    status_->setText(message);
    qWarning().noquote() << message;
    return false;
}

QString TKeyerWindow::userSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/keyer.conf");
}

void TKeyerWindow::buildRows() {
    const auto settingRows = keyerwindow::settingRows();
    rows_.reserve(settingRows.size()); // the handlers below keep pointers into rows_
    QGroupBox* box = nullptr;
    QGridLayout* grid = nullptr;
    for (const SettingRow& setting : settingRows) {
        // A new box starts whenever the group changes from one row to the next, so the rows of a
        // group must stand next to each other in settingRows().
        if (!box || box->title() != toQString(setting.group)) {
            box = new QGroupBox(toQString(setting.group), this);
            grid = new QGridLayout(box);
            layout()->addWidget(box);
            if (const SettingRow* switchRow = keyerwindow::switchRow(setting.group)) {
                box->setCheckable(true);
                box->setObjectName(QStringLiteral("switch_") + toQString(switchRow->key));
                connect(box, &QGroupBox::toggled, this,
                        [this, switchRow](bool on) { switchToggled(*switchRow, on); });
                switches_.push_back({switchRow, box});
            }
        }
        auto* slider = new QSlider(Qt::Horizontal, box);
        slider->setObjectName(QStringLiteral("slider_") + toQString(setting.key));
        // Ranges are set before the signals are connected: a range that moves the initial value
        // would otherwise run spinChanged(), and so save(), during construction.
        slider->setRange(0, keyerwindow::sliderSteps(setting));
        QAbstractSpinBox* spin = makeSpinBox(setting, box);
        spin->setObjectName(QStringLiteral("spin_") + toQString(setting.key));
        slider->setToolTip(toolTipFor(setting));
        spin->setToolTip(toolTipFor(setting));
        const int line = grid->rowCount();
        grid->addWidget(new QLabel(toQString(setting.label), box), line, 0);
        grid->addWidget(slider, line, 1);
        grid->addWidget(spin, line, 2);
        Row& row = rows_.emplace_back(Row{&setting, slider, spin, setting.shownDefault});
        // A slider never applies anything itself. If the spin box already holds the value, it
        // emits no signal and the change ends there.
        connect(slider, &QSlider::valueChanged, this, [this, &row](int position) {
            setSpinValue(row, keyerwindow::valueAtPosition(*row.setting, position));
        });
        if (auto* whole = qobject_cast<QSpinBox*>(spin))
            connect(whole, &QSpinBox::valueChanged, this, [this, &row] { spinChanged(row); });
        else
            connect(qobject_cast<QDoubleSpinBox*>(spin), &QDoubleSpinBox::valueChanged, this,
                    [this, &row] { spinChanged(row); });
    }
}

QWidget* TKeyerWindow::buildButtons() {
    auto* buttons = new QWidget(this);
    auto* layout = new QHBoxLayout(buttons);
    auto* test = new QPushButton(QStringLiteral("Test"), buttons);
    test->setObjectName(QStringLiteral("TestButton"));
    test->setToolTip(QStringLiteral("Keys \"vvv\" with these settings"));
    connect(test, &QPushButton::clicked, this, &TKeyerWindow::keyTest);
    stopButton_ = new QPushButton(QStringLiteral("Stop"), buttons);
    stopButton_->setObjectName(QStringLiteral("StopButton"));
    // The hook is looked up at each click, so it can be replaced later. Calling an empty
    // std::function throws, which is why the button is hidden while no hook is set.
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopHook_(); });
    saveAsSoundButton_ = new QPushButton(QStringLiteral("Save as sound…"), buttons);
    saveAsSoundButton_->setObjectName(QStringLiteral("SaveAsSoundButton"));
    connect(saveAsSoundButton_, &QPushButton::clicked, this, [this] { saveAsSoundHook_(); });
    stopButton_->hide();
    saveAsSoundButton_->hide();
    layout->addWidget(test);
    layout->addWidget(stopButton_);
    layout->addWidget(saveAsSoundButton_);
    layout->addStretch();
    return buttons;
}

QWidget* TKeyerWindow::buildOutputChoice() {
    auto* box = new QGroupBox(QStringLiteral("Sound output"), this);
    auto* layout = new QHBoxLayout(box);
    auto* label = new QLabel(QStringLiteral("&Output device"), box);
    outputDevice_ = new QComboBox(box);
    outputDevice_->setObjectName(QStringLiteral("OutputDeviceCombo"));
    outputDevice_->setToolTip(
        QStringLiteral("Where the keyer's sound goes, e.g. a radio's USB sound interface"));
    label->setBuddy(outputDevice_);
    // The default carries an empty name as its data, and that is what outputDeviceChosen() passes
    // on and stores for it.
    outputDevice_->addItem(QStringLiteral("Default"), QString());
    for (const keyerwindow::SoundSink& sink : keyerwindow::listSoundSinks(kSinkListingLimit)) {
        const QString description = QString::fromStdString(sink.description);
        outputDevice_->addItem(description.isEmpty() ? QString::fromStdString(sink.name)
                                                     : description,
                               QString::fromStdString(sink.name));
    }
    // Connected only after the list is filled. The first item added becomes the current one, and
    // the handler would then use status_ before it is created.
    connect(outputDevice_, &QComboBox::currentIndexChanged, this,
            &TKeyerWindow::outputDeviceChosen);
    layout->addWidget(label);
    layout->addWidget(outputDevice_, 1);
    return box;
}

// A device remembered but not there now (a radio switched off) is still the choice: it is shown
// by its name and asked for, and the keyer says whether the server has it.
void TKeyerWindow::applyStoredOutputDevice() {
    const QString device = settings_->value(kOutputDeviceKey).toString();
    if (device.isEmpty())
        return;
    // Item 0 is current at this point and holds the empty name, so a remembered device is always
    // at another index and setCurrentIndex() below does emit its signal.
    int index = outputDevice_->findData(device);
    if (index < 0) {
        outputDevice_->addItem(device, device);
        index = outputDevice_->count() - 1;
    }
    outputDevice_->setCurrentIndex(index); // applies it
}

void TKeyerWindow::outputDeviceChosen(int index) {
    const QString device = outputDevice_->itemData(index).toString();
    if (_BrenoxSetOutputDevice(device.toUtf8().constData()) == 1)
        status_->clear();
    else
        status_->setText(QStringLiteral("The sound server has no output device %1: the keyer's "
                                        "sound stays where it was.")
                             .arg(device));
    // The choice is stored even when the keyer refused it, so a device that is absent now is asked
    // for again at the next start.
    if (settings_ &&
        settingsFileUsable(settings_->fileName(), QStringLiteral("the choice was not saved"))) {
        settings_->setValue(kOutputDeviceKey, device);
        settings_->sync();
    }
}

void TKeyerWindow::addShortcuts() {
    // Needs buildRows() to have run. The pointer stays valid because rows_ reserved its full size,
    // and stepBy() takes the same path as a click on the spin box's arrows.
    Row* speed = findRow("wpm");
    connect(new QShortcut(kFaster, this), &QShortcut::activated, this,
            [speed] { speed->spin->stepBy(1); });
    connect(new QShortcut(kSlower, this), &QShortcut::activated, this,
            [speed] { speed->spin->stepBy(-1); });
}

void TKeyerWindow::setStopHook(std::function<void()> hook) {
    stopHook_ = std::move(hook);
    // An empty hook hides the button again.
    stopButton_->setVisible(static_cast<bool>(stopHook_));
}

void TKeyerWindow::setSaveAsSoundHook(std::function<void()> hook) {
    saveAsSoundHook_ = std::move(hook);
    saveAsSoundButton_->setVisible(static_cast<bool>(saveAsSoundHook_));
}

void TKeyerWindow::keyTest() {
    bool allPut = true;
    for (char symbol : {'v', 'v', 'v'})
        allPut = _BrenoxPutSymToTxBuffer(symbol) == 1 && allPut;
    status_->setText(allPut
                         ? QString()
                         : QStringLiteral("The transmit buffer is full: the test was cut short."));
}

// Values the keyer refuses (out of range, or no number at all) leave its own value in place.
void TKeyerWindow::loadStoredSettings() {
    for (const SettingRow& setting : keyerwindow::settingRows()) {
        const std::optional<double> value = storedValue(storedKey(setting));
        if (!value)
            continue;
        const std::string key = keyOf(setting);
        // NaN means a condition stored as off. It needs no rounding, and as NaN differs from
        // everything, the comparison below would set it a second time.
        if (_BrenoxSetKeyerValue(key.c_str(), *value) != 1 || std::isnan(*value))
            continue;
        const double shown = keyerwindow::roundedToShown(setting, *value);
        // Set again in rounded form, so that a stored depth of 0.333 does not key differently from
        // the 33 % on display.
        if (shown != *value)
            _BrenoxSetKeyerValue(key.c_str(), shown);
    }
    // A condition switched off comes back at the level it had, not at the first-time one.
    for (const Switch& condition : switches_) {
        const SettingRow& setting = *condition.setting;
        const std::optional<double> level = storedValue(levelKey(setting));
        // The level is tried on a throwaway settings object, so it is checked against the keyer's
        // rules without switching on a condition that is meant to stay off.
        brenoxex::KeyerSettings check;
        if (level && !keyerwindow::isOff(setting, *level) &&
            brenoxex::setKeyerValue(check, setting.key, *level))
            findRow(setting.key)->shown =
                keyerwindow::toDisplay(setting, keyerwindow::roundedToShown(setting, *level));
    }
}

std::optional<double> TKeyerWindow::storedValue(const QString& key) const {
    const QVariant stored = settings_->value(key);
    // A missing key and unreadable text both give nullopt, so either way the callers keep what
    // they have.
    if (!stored.isValid())
        return std::nullopt;
    return keyerwindow::parseStored(stored.toString().toStdString());
}

// The keyer holds the truth; the controls show it without echoing it back.
void TKeyerWindow::showKeyerValues() {
    for (const Switch& condition : switches_) {
        const QSignalBlocker blocker(condition.box);
        condition.box->setChecked(
            !keyerwindow::isOff(*condition.setting, keyerValue(*condition.setting)));
    }
    for (Row& row : rows_) {
        const double value = keyerValue(*row.setting);
        if (row.setting->key == "effective_wpm") {
            const double maximum = keyerwindow::effectiveMaximum(_BrenoxGetKeyerValue("wpm"));
            // Lowering a maximum can move the value. The blocker lasts to the end of this block,
            // so even if the slider moves and its handler sets the spin box, spinChanged() does
            // not run.
            const QSignalBlocker blocker(row.spin);
            if (auto* whole = qobject_cast<QSpinBox*>(row.spin))
                whole->setMaximum(static_cast<int>(maximum));
            row.slider->setMaximum(keyerwindow::sliderPosition(*row.setting, maximum));
        }
        // While a condition is off its value is NaN or zero, which is no level to display, so
        // `shown` keeps the one to come back to.
        if (!keyerwindow::isOff(*row.setting, value))
            row.shown = keyerwindow::toDisplay(*row.setting, value);
        // Both controls are silenced: the slider's rounded position would otherwise overwrite the
        // exact value in the spin box, and the spin box would apply and save it.
        const QSignalBlocker spinBlocker(row.spin);
        const QSignalBlocker sliderBlocker(row.slider);
        setSpinValue(row, row.shown);
        row.slider->setValue(keyerwindow::sliderPosition(*row.setting, row.shown));
    }
}

TKeyerWindow::Row* TKeyerWindow::findRow(std::string_view key) {
    for (Row& row : rows_)
        if (row.setting->key == key)
            return &row;
    return nullptr;
}

double TKeyerWindow::spinValue(const Row& row) const {
    if (auto* whole = qobject_cast<const QSpinBox*>(row.spin))
        return whole->value();
    return qobject_cast<const QDoubleSpinBox*>(row.spin)->value();
}

void TKeyerWindow::setSpinValue(Row& row, double displayed) {
    if (auto* whole = qobject_cast<QSpinBox*>(row.spin))
        whole->setValue(static_cast<int>(std::lround(displayed)));
    else
        qobject_cast<QDoubleSpinBox*>(row.spin)->setValue(displayed);
}

// Runs after every change of a spin box, whether typed, stepped or made by the slider. The order
// matters: `shown` and the keyer must be up to date before save() reads them.
void TKeyerWindow::spinChanged(Row& row) {
    const SettingRow& setting = *row.setting;
    const double wanted = spinValue(row);
    if (setting.key == "qrm_offset_hz") {
        // row.shown still holds the previous offset here, which tells a step through the hole from
        // a typed value. From 50, a wanted 40 becomes -50; the nested call accepts -50 and does
        // the rest.
        const double allowed = keyerwindow::allowedOffset(wanted, row.shown);
        if (allowed != wanted)
            return setSpinValue(row, allowed); // comes back here with the allowed value
    }
    row.shown = wanted;
    {
        // The slider knows whole steps only: a typed depth of 52 % puts it at 50, and its signal
        // would write that back into the spin box.
        const QSignalBlocker blocker(row.slider);
        row.slider->setValue(keyerwindow::sliderPosition(setting, wanted));
    }
    // While its condition is off, a switching value is only remembered as the level. Applying it
    // would switch the condition on behind the unchecked box.
    if (setting.off == keyerwindow::OffBy::nothing || switchedOn(setting))
        apply(setting, keyerwindow::toKeyer(setting, wanted));
    if (setting.key == "wpm")
        followSpeed(wanted);
    save();
}

void TKeyerWindow::followSpeed(double wpm) {
    Row& effective = *findRow("effective_wpm");
    const double maximum = keyerwindow::effectiveMaximum(wpm);
    // With 20/18 WPM, a drop to 15 gives min(15, 18) = 15 and the effective speed follows; a rise
    // to 25 leaves it at 18 and only lifts its maximum.
    const double followed = keyerwindow::effectiveAfterSpeedChange(wpm, effective.shown);
    {
        // The controls clamp silently; the effective speed's handler then runs once, below.
        const QSignalBlocker spinBlocker(effective.spin);
        const QSignalBlocker sliderBlocker(effective.slider);
        effective.slider->setMaximum(keyerwindow::sliderPosition(*effective.setting, maximum));
        // The effective speed must keep zero decimals in the row table, because this cast expects
        // a QSpinBox.
        qobject_cast<QSpinBox*>(effective.spin)->setMaximum(static_cast<int>(maximum));
        setSpinValue(effective, followed);
    }
    // Setting the spin box left `shown` at the old speed, so this comparison tells whether the
    // keyer still has to be given the new one.
    if (followed != effective.shown)
        spinChanged(effective);
}

void TKeyerWindow::switchToggled(const SettingRow& setting, bool on) {
    const Row& row = *findRow(setting.key);
    // Switching on applies the remembered level, for instance a depth of 50 % as 0.5. Switching
    // off applies NaN, or zero for the depth, and leaves row.shown alone for the next time.
    apply(setting, on ? keyerwindow::toKeyer(setting, row.shown) : keyerwindow::offValue(setting));
    save();
}

void TKeyerWindow::apply(const SettingRow& setting, double keyerValue) {
    if (_BrenoxSetKeyerValue(keyOf(setting).c_str(), keyerValue) == 1)
        return;
    status_->setText(
        QStringLiteral("The keyer refused %1 %2.").arg(keyerValue).arg(toQString(setting.unit)));
    // Puts the controls back to what the keyer kept. Their signals are blocked there, so a refusal
    // cannot lead to another attempt.
    showKeyerValues();
}

bool TKeyerWindow::switchedOn(const SettingRow& setting) const {
    for (const Switch& condition : switches_)
        if (condition.setting == &setting)
            return condition.box->isChecked();
    return true;
}

// The file is looked at again before each write: what lies at the path may have changed.
void TKeyerWindow::save() {
    if (!settings_ ||
        !settingsFileUsable(settings_->fileName(), QStringLiteral("the settings were not saved")))
        return;
    // Read back from the keyer rather than from the controls, so a refused value never reaches the
    // file.
    for (const SettingRow& setting : keyerwindow::settingRows())
        settings_->setValue(storedKey(setting),
                            QString::fromStdString(keyerwindow::storedText(keyerValue(setting))));
    // The level has its own key because the value itself is stored as "off" or zero while the
    // condition is off.
    for (const Switch& condition : switches_) {
        const Row& row = *findRow(condition.setting->key);
        settings_->setValue(levelKey(*condition.setting),
                            QString::fromStdString(keyerwindow::storedText(
                                keyerwindow::toKeyer(*condition.setting, row.shown))));
    }
    // Writes at once rather than at some later time, so that status() below reports on this very
    // save.
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        status_->setText(QStringLiteral("The keyer settings could not be saved to %1.")
                             .arg(settings_->fileName()));
}

brenoxex::KeyerSettings TKeyerWindow::keyerSettings() {
    brenoxex::KeyerSettings settings;
    // Copies only the values that have a row; anything else in KeyerSettings keeps its default.
    for (const keyerwindow::SettingRow& row : keyerwindow::settingRows()) {
        const std::string name(row.key);
        brenoxex::setKeyerValue(settings, name, _BrenoxGetKeyerValue(name.c_str()));
    }
    return settings;
}
