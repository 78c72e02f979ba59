/*
 * Runs the sending practice: it offers a text, passes the learner's paddles to the keyer and
 * scores what the keyer decodes. Keyboard events and key devices meet in lines_, which tells the
 * keyer; linesChanged() then begins an attempt at a closing and starts the pause timer at an
 * opening. While the window is shown, poll() drains the keyer's two buffers into decoded_ and
 * elements_, and checkNow() scores them on a button, a shortcut or a pause. Devices report on
 * their own thread and reach the widgets through queued calls. Showing the window starts event
 * filter, polling and device; hiding it ends them.
 */
#include "sending/SendingWindow.h"

#include "keyer/brenoxex.h"
#include "keyinput/MidiKey.h"
#include "keyinput/SerialKey.h"
#include "sending/FistPicture.h"
#include "widgets/ErrorGuard.h"
#include "widgets/ProgramSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace sending;

namespace {

// X keysyms of the two Ctrl keys, as the native virtual key of their events.
constexpr quint32 kControlRight = 0xffe4;

// The keyer's decoded buffers are read this often: the decoded text follows the keying closely.
constexpr int kPollMs = 20;
// The pause that ends an attempt. The tooltip and the status texts speak of two seconds, so they
// change with it.
constexpr int kStopMs = 2000;
constexpr std::size_t kPictureCharacters = 6;

// Shared by loadSettings() and saveSettings(); under a changed name the stored choice would no
// longer be found.
const QString kTextSourceKey = QStringLiteral("sending/textSource");
const QString kKeySourceKey = QStringLiteral("sending/keySource");
const QString kDeviceKey = QStringLiteral("sending/device");
const QString kDebounceKey = QStringLiteral("sending/debounceMs");
const QString kSwapKey = QStringLiteral("sending/swap");
const QString kKeyModeKey = QStringLiteral("sending/keyMode");
const QString kKeyWpmKey = QStringLiteral("sending/keyWpm");

// Kept as the items' data and in the settings, so the stored source depends neither on the
// translation nor on whether MIDI is in the list.
const QString kKeyboard = QStringLiteral("keyboard");
const QString kSerial = QStringLiteral("serial");
const QString kMidi = QStringLiteral("midi");

constexpr int kDefaultDebounceMs = 5;
constexpr int kDefaultKeyWpm = 20;

// NaN means that nothing was there to measure and shows as a dash; 3.14159 shows as 3.14.
QString figure(double value, const QString& format) {
    return std::isnan(value) ? QStringLiteral("–") : format.arg(value, 0, 'f', 2);
}

// The ratio is 1 at the ideal length, so 1.2 reads as 120 %. NaN is caught first because
// std::lround has no defined result for it.
QString percentOfIdeal(double ratio) {
    return std::isnan(ratio) ? QStringLiteral("–")
                             : TSendingWindow::tr("%1 % of ideal").arg(std::lround(ratio * 100));
}

QLabel* figureLabel(const char* name) {
    auto* label = new QLabel(QStringLiteral("–"));
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The controls must exist before the settings fill them. applyKeyerValues() is still called at the
// end: a control whose stored value equals its initial one sends no change signal, and the keyer
// would not hear of it.
TSendingWindow::TSendingWindow(QWidget* parent, std::function<void(int)> keyLines)
    : QWidget(parent, Qt::Window),
      lines_(keyLines ? std::move(keyLines) : [](int lines) { _BrenoxKeyLines(lines); }) {
    setObjectName(QStringLiteral("SendingWindow"));
    setWindowTitle(tr("Sending practice"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    lines_.setBreakIn([] { return _BrenoxKeyerBusy() != 0; },
                      [this] {
                          // KeyLines calls this with its mutex held, perhaps on a device's thread.
                          // The queued call lets that lock go before resume() takes it again,
                          // which would otherwise deadlock, and brings the stop to the window's
                          // thread.
                          QMetaObject::invokeMethod(
                              this,
                              [this] {
                                  runGuarded([this] {
                                      if (stopHook_)
                                          stopHook_();
                                      else
                                          _BrenoxStop();
                                  });
                                  // Until this runs, KeyLines keeps the key's changes back. It
                                  // then tells the lines as they are by now, so a key already
                                  // opened again sounds nothing.
                                  lines_.resume();
                              },
                              Qt::QueuedConnection);
                      });
    buildControls();
    loadSettings();
    applyKeyerValues();
    // Just prepared here; showEvent() starts it and hideEvent() stops it.
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] { runGuarded([this] { poll(); }); });
    stopped_ = new QTimer(this);
    stopped_->setSingleShot(true);
    stopped_->setInterval(kStopMs);
    // A key still closed when the time is up keeps the attempt open; its opening starts the pause
    // afresh.
    connect(stopped_, &QTimer::timeout, this, [this] {
        if (attempting_ && lines_.now() == 0)
            runGuarded([this] { checkNow(); });
    });
}

// A key held when the window goes must not sound on.
TSendingWindow::~TSendingWindow() {
    // The key devices are children and outlive this class's members, lines_ among them, so they
    // are stopped here while their reports still have somewhere to go. The release comes last and
    // tells the keyer 0 even if it was told so before.
    qApp->removeEventFilter(this);
    closeDevice();
    lines_.release();
}

// Widgets are made without a parent; they get one when their layout is set on the window or on a
// group box, and are deleted with it. The object names are independent of the translated texts.
void TSendingWindow::buildControls() {
    textSource_ = new QComboBox;
    textSource_->setObjectName(QStringLiteral("SendTextSource"));
    // The order must match the numbers of TextSource, as newText() casts the index to it.
    textSource_->addItems({tr("Groups of field 1"), tr("Groups of field 2"), tr("Text of field 3"),
                           tr("Koch drill of the lesson")});
    auto* sourceLabel = new QLabel(tr("&Practice from:"));
    sourceLabel->setBuddy(textSource_);
    auto* newButton = new QPushButton(tr("&New text"));
    newButton->setObjectName(QStringLiteral("SendNewTextButton"));
    auto* hear = new QPushButton(tr("&Hear it first"));
    hear->setObjectName(QStringLiteral("SendHearButton"));
    hear->setToolTip(tr("The keyer keys the practice text; your key breaks in"));
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(sourceLabel);
    textRow->addWidget(textSource_);
    textRow->addWidget(newButton);
    textRow->addWidget(hear);
    textRow->addStretch(1);

    practiceLabel_ = new QLabel;
    practiceLabel_->setObjectName(QStringLiteral("SendPracticeText"));
    practiceLabel_->setWordWrap(true);
    practiceLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont practiceFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    practiceFont.setPointSizeF(practiceFont.pointSizeF() * 1.5);
    practiceLabel_->setFont(practiceFont);

    // Read-only and never focused: every key typed here is the learner's keying.
    decodedEdit_ = new QPlainTextEdit;
    decodedEdit_->setObjectName(QStringLiteral("SendDecoded"));
    decodedEdit_->setReadOnly(true);
    decodedEdit_->setFocusPolicy(Qt::NoFocus);
    decodedEdit_->setFont(practiceFont);
    decodedEdit_->setAccessibleName(tr("Decoded"));
    decodedEdit_->setPlaceholderText(
        tr("Key with Left Ctrl or [ (dit, straight key) and Right Ctrl or ] (dah)"));

    auto* check = new QPushButton(tr("&Check"));
    check->setObjectName(QStringLiteral("SendCheckButton"));
    check->setToolTip(tr("Score what you keyed (Ctrl+Return, or stop keying for two seconds)"));
    auto* stop = new QPushButton(tr("Stop"));
    stop->setObjectName(QStringLiteral("SendStopButton"));
    stop->setToolTip(tr("End the sidetone and the keying of the practice text (Esc)"));
    score_ = new QLabel;
    score_->setObjectName(QStringLiteral("SendScore"));
    QFont scoreFont = score_->font();
    scoreFont.setBold(true);
    scoreFont.setPointSizeF(scoreFont.pointSizeF() * 1.5);
    score_->setFont(scoreFont);
    score_->setAccessibleName(tr("Score"));
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(check);
    checkRow->addWidget(score_);
    checkRow->addStretch(1);
    checkRow->addWidget(stop);

    // The labels start with a dash and go back to it when showAttempt() passes NaN.
    speed_ = figureLabel("SendSpeed");
    ditDah_ = figureLabel("SendDitDah");
    elementSpace_ = figureLabel("SendElementSpace");
    characterSpace_ = figureLabel("SendCharacterSpace");
    wordSpace_ = figureLabel("SendWordSpace");
    evenness_ = figureLabel("SendEvenness");
    auto* figures = new QGroupBox(tr("Your fist"));
    auto* grid = new QGridLayout(figures);
    grid->addWidget(new QLabel(tr("Speed:")), 0, 0);
    grid->addWidget(speed_, 0, 1);
    grid->addWidget(new QLabel(tr("Dah : dit (ideal 3):")), 1, 0);
    grid->addWidget(ditDah_, 1, 1);
    grid->addWidget(new QLabel(tr("Evenness:")), 2, 0);
    grid->addWidget(evenness_, 2, 1);
    grid->addWidget(new QLabel(tr("Element space:")), 0, 2);
    grid->addWidget(elementSpace_, 0, 3);
    grid->addWidget(new QLabel(tr("Character space:")), 1, 2);
    grid->addWidget(characterSpace_, 1, 3);
    grid->addWidget(new QLabel(tr("Word space:")), 2, 2);
    grid->addWidget(wordSpace_, 2, 3);
    picture_ = new TFistPicture;
    picture_->setObjectName(QStringLiteral("SendPicture"));
    picture_->setToolTip(tr("Your last characters: keyed above, ideal lengths below"));
    grid->addWidget(picture_, 3, 0, 1, 4);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("SendStatus"));
    status_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(textRow);
    layout->addWidget(practiceLabel_);
    auto* decodedLabel = new QLabel(tr("Decoded:"));
    layout->addWidget(decodedLabel);
    layout->addWidget(decodedEdit_, 1);
    layout->addLayout(checkRow);
    layout->addWidget(figures);
    layout->addWidget(buildKeyControls());
    layout->addWidget(status_);

    // The activated signal comes from the user's choice alone, so loadSettings() can set the index
    // without drawing a text. Choosing the same source again also draws a new one.
    connect(textSource_, &QComboBox::activated, this, [this] {
        saveSettings();
        runGuarded([this] { newText(); });
    });
    connectHandler(newButton, &QPushButton::clicked, this, &TSendingWindow::newText);
    connectHandler(hear, &QPushButton::clicked, this, &TSendingWindow::hearFirst);
    connectHandler(check, &QPushButton::clicked, this, &TSendingWindow::checkNow);
    connectHandler(stop, &QPushButton::clicked, this, &TSendingWindow::stopKeying);
    // Return and the keypad's Enter are different keys to Qt. Both click the button, so shortcut
    // and mouse take the same way to checkNow().
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, check, &QPushButton::click);
}

QWidget* TSendingWindow::buildKeyControls() {
    auto* box = new QGroupBox(tr("Key"));
    keySource_ = new QComboBox;
    keySource_->setObjectName(QStringLiteral("SendKeySource"));
    keySource_->addItem(tr("Keyboard only"), kKeyboard);
    keySource_->addItem(tr("Serial port"), kSerial);
    // The serial reader is made in any case, the MIDI one just where it is available; that is why
    // midiKey_ is tested before use and serialKey_ is not.
    serialKey_ = new keyinput::SerialKey(this);
    connect(serialKey_, &keyinput::SerialKey::lost, this, &TSendingWindow::deviceLost);
    // Where the machine has no MIDI sequencer there is nothing to offer.
    if (keyinput::MidiKey::available()) {
        keySource_->addItem(tr("MIDI"), kMidi);
        midiKey_ = new keyinput::MidiKey(this);
        connect(midiKey_, &keyinput::MidiKey::lost, this, &TSendingWindow::deviceLost);
    }
    keySource_->setToolTip(tr("Where the key is read besides the keyboard"));
    device_ = new QComboBox;
    device_->setObjectName(QStringLiteral("SendDevice"));
    device_->setEditable(true);
    debounce_ = new QSpinBox;
    debounce_->setObjectName(QStringLiteral("SendDebounce"));
    debounce_->setRange(0, 50);
    debounce_->setSuffix(tr(" ms"));
    debounce_->setToolTip(
        tr("How long a contact must stay put to count (a key's contacts bounce)"));
    swap_ = new QCheckBox(tr("S&wap paddles"));
    swap_->setObjectName(QStringLiteral("SendSwap"));
    keyModeBox_ = new QComboBox;
    keyModeBox_->setObjectName(QStringLiteral("SendKeyMode"));
    // The order must match the numbers of KeyMode, which keyMode() casts from the index and the
    // keyer is given as "key_mode".
    keyModeBox_->addItems({tr("Straight key"), tr("Iambic A"), tr("Iambic B"), tr("Ultimatic")});
    keyWpm_ = new QSpinBox;
    keyWpm_->setObjectName(QStringLiteral("SendKeyWpm"));
    keyWpm_->setRange(5, 60);
    keyWpm_->setSuffix(tr(" WPM"));
    // The speed is reported when typing ends and not at each digit; otherwise 50 would first reach
    // the keyer as 5.
    keyWpm_->setKeyboardTracking(false);
    keyWpm_->setToolTip(tr("The paddle keyer's speed"));

    auto* form = new QFormLayout;
    form->addRow(tr("Key &source:"), keySource_);
    form->addRow(tr("&Device:"), device_);
    form->addRow(tr("De&bounce:"), debounce_);
    auto* right = new QFormLayout;
    right->addRow(tr("Key &mode:"), keyModeBox_);
    right->addRow(tr("Paddle s&peed:"), keyWpm_);
    right->addRow(QString(), swap_);
    auto* layout = new QHBoxLayout(box);
    layout->addLayout(form);
    layout->addLayout(right);

    // Connected after the ranges and items are set, so that building the controls triggers neither
    // the keyer nor the settings.
    const auto changed = [this] {
        applyKeyerValues();
        saveSettings();
    };
    connect(keyModeBox_, &QComboBox::currentIndexChanged, this, changed);
    connect(keyWpm_, &QSpinBox::valueChanged, this, changed);
    // A reader takes device, debounce and swap when it is started, so a change of one of them
    // needs a restart to count.
    const auto deviceChanged = [this] {
        saveSettings();
        reopenDevice();
    };
    // Paddles held on the keyboard were told with the old assignment. They are opened first, so
    // the line they closed does not stay closed under the new one.
    connect(swap_, &QCheckBox::toggled, this, [this, deviceChanged] {
        releaseKeyboard();
        deviceChanged();
    });
    connect(debounce_, &QSpinBox::valueChanged, this, deviceChanged);
    // The list is refilled before the device is reopened, as the new source has other ports and
    // enables other controls.
    connect(keySource_, &QComboBox::currentIndexChanged, this, [this, deviceChanged] {
        fillDevices();
        deviceChanged();
    });
    // The list reports a choice here; a name typed by hand is reported by the line edit when
    // editing ends.
    connect(device_, &QComboBox::activated, this, deviceChanged);
    connect(device_->lineEdit(), &QLineEdit::editingFinished, this, deviceChanged);
    return box;
}

// Setting the controls saves nothing until all of them hold what was stored.
void TSendingWindow::loadSettings() {
    loading_ = true;
    const std::unique_ptr<QSettings> settings = programSettings();
    const auto value = [&](const QString& key, const QVariant& fallback) {
        // Without a settings store the defaults apply.
        return settings ? settings->value(key, fallback) : fallback;
    };
    // A stored number outside the list is brought to its nearest end, such as 7 to 3, so the cast
    // to TextSource stays within the enum.
    textSource_->setCurrentIndex(std::clamp(value(kTextSourceKey, 0).toInt(), 0, 3));
    // A source no longer offered, such as MIDI on a machine without it, is found at -1 and becomes
    // the first item, the keyboard.
    const int source = keySource_->findData(value(kKeySourceKey, kKeyboard));
    keySource_->setCurrentIndex(std::max(0, source));
    // Called here as well because an unchanged index sends no signal. The stored device is set
    // afterwards, so it stands even if its port is not listed now.
    fillDevices();
    device_->setCurrentText(value(kDeviceKey, QString()).toString());
    debounce_->setValue(value(kDebounceKey, kDefaultDebounceMs).toInt());
    swap_->setChecked(value(kSwapKey, false).toBool());
    keyModeBox_->setCurrentIndex(std::clamp(value(kKeyModeKey, 0).toInt(), 0, 3));
    keyWpm_->setValue(value(kKeyWpmKey, kDefaultKeyWpm).toInt());
    loading_ = false;
}

void TSendingWindow::saveSettings() const {
    // The change handlers also run while loading_ is set; saving then would overwrite stored
    // values with those of controls not yet filled.
    const std::unique_ptr<QSettings> settings = loading_ ? nullptr : programSettings();
    if (!settings)
        return;
    settings->setValue(kTextSourceKey, textSource_->currentIndex());
    settings->setValue(kKeySourceKey, keySource_->currentData());
    settings->setValue(kDeviceKey, device_->currentText());
    settings->setValue(kDebounceKey, debounce_->value());
    settings->setValue(kSwapKey, swap_->isChecked());
    settings->setValue(kKeyModeKey, keyModeBox_->currentIndex());
    settings->setValue(kKeyWpmKey, keyWpm_->value());
}

// The paddle speed means nothing for a straight key, so its control is greyed, though the value is
// still sent. If the keyer refuses the mode, the speed is not sent at all.
void TSendingWindow::applyKeyerValues() {
    keyWpm_->setEnabled(keyMode() != KeyMode::Straight);
    const bool applied = _BrenoxSetKeyerValue("key_mode", keyModeBox_->currentIndex()) == 1 &&
                         _BrenoxSetKeyerValue("key_wpm", keyWpm_->value()) == 1;
    if (!applied)
        showStatus(tr("The keyer does not take the key mode or the paddle speed."));
}

KeyMode TSendingWindow::keyMode() const {
    return static_cast<KeyMode>(keyModeBox_->currentIndex());
}

void TSendingWindow::setPracticeTextProvider(PracticeTextProvider provider) {
    practiceProvider_ = std::move(provider);
}

void TSendingWindow::setCheckStore(CheckStore store) { store_ = std::move(store); }

void TSendingWindow::setStopHook(std::function<void()> hook) { stopHook_ = std::move(hook); }

// Without a provider the text is empty, which gets the same message as an empty source. With a
// text, an older message is cleared.
void TSendingWindow::newText() {
    practice_ = practiceProvider_
                    ? practiceProvider_(static_cast<TextSource>(textSource_->currentIndex()))
                    : std::u16string();
    practiceLabel_->setText(QString::fromStdU16String(practice_));
    if (practice_.empty())
        showStatus(tr("This source has nothing to practise: fill its field, or choose another."));
    else
        showStatus(QString());
}

// What was keying is stopped first, as the program's Stop stops it: the text is heard alone.
void TSendingWindow::hearFirst() {
    // Tries once to get a text; if the source has none, its message stays and the loop below has
    // nothing to key.
    if (practice_.empty())
        newText();
    if (_BrenoxKeyerBusy())
        stopKeying();
    // Line breaks make no sound; keyed as they are, the text sounds as it reads.
    for (char16_t unit : practice_)
        if (_BrenoxPutSymToTxBuffer(static_cast<std::uint8_t>(unit & 0xFF)) == 0) {
            // The symbols put in before the refusal stay in the buffer and are keyed, so the text
            // breaks off and is not dropped.
            showStatus(tr("The keyer's buffer is full: only the start of the text is keyed."));
            return;
        }
}

void TSendingWindow::stopKeying() {
    endSidetone();
    if (stopHook_)
        stopHook_();
    else
        _BrenoxStop();
}

// The paddle flags are cleared along with the lines; a flag left set would close its line again at
// the next event of the other paddle. Key devices are not stopped, so a new closing on one sounds
// again.
void TSendingWindow::endSidetone() {
    ditDown_ = dahDown_ = false;
    lines_.release();
}

void TSendingWindow::showEvent(QShowEvent* event) {
    // A text from an earlier showing is kept, so closing and reopening the window does not change
    // the practice.
    if (practice_.empty())
        runGuarded([this] { newText(); });
    // Whatever was decoded while the window was away is no attempt of this practice.
    while (_BrenoxGetSymFromKeyBuffer() >= 0) {
    }
    // A negative result means that the buffer is empty; both must be drained, as symbols and
    // elements are read separately.
    while (_BrenoxGetElementFromKeyBuffer(nullptr) >= 0) {
    }
    attempting_ = false;
    // Installed on the application, so the paddle keys are seen before whichever control has the
    // focus gets them.
    qApp->installEventFilter(this);
    poll_->start();
    // Qt already counts the window as visible when it sends this event, and reopenDevice() depends
    // on that.
    reopenDevice();
    QWidget::showEvent(event);
}

void TSendingWindow::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    poll_->stop();
    releaseKeyboard();
    closeDevice();
    // Stopped last: the two releases above go through linesChanged(), which starts this timer
    // while an attempt is on, and the check would then run in a hidden window.
    stopped_->stop();
    QWidget::hideEvent(event);
}

// Qt gives both Ctrl keys the same key code, so the native one tells them apart. Whatever is not
// recognized as the right Ctrl counts as dit.
TSendingWindow::Paddle TSendingWindow::paddleOf(const QKeyEvent& key) const {
    switch (key.key()) {
    case Qt::Key_BracketLeft:
        return Paddle::Dit;
    case Qt::Key_BracketRight:
        return Paddle::Dah;
    case Qt::Key_Control:
        return key.nativeVirtualKey() == kControlRight ? Paddle::Dah : Paddle::Dit;
    default:
        return Paddle::None;
    }
}

// Seen by the application's filter while the window is shown: a key event may pass it more than
// once on its way up the widgets, so a paddle's state is set, never toggled.
bool TSendingWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The filter sees the events of the program's other windows too; there the brackets must
        // type and Ctrl must not key.
        if (isActiveWindow())
            return handleKey(*static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
        break;
    case QEvent::ShortcutOverride:
        // Esc ends the sidetone here and still reaches the program's own Stop, which stops the
        // keying; without one, the keying is stopped here too.
        if (isActiveWindow() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (stopHook_)
                endSidetone();
            else
                stopKeying();
        }
        break;
    // The release of a key held now would go to another window and not be seen here, leaving the
    // tone on.
    case QEvent::WindowDeactivate:
        if (watched == this)
            releaseKeyboard();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The brackets are the learner's paddles and type nothing; Ctrl goes on to the shortcuts.
bool TSendingWindow::handleKey(const QKeyEvent& key, bool pressed) {
    const Paddle paddle = paddleOf(key);
    if (paddle == Paddle::None)
        return false;
    // Repeats of a held key carry no news, yet they reach the return below, so a held bracket
    // types nothing either.
    if (!key.isAutoRepeat()) {
        (paddle == Paddle::Dit ? ditDown_ : dahDown_) = pressed;
        linesChanged(lines_.setKeyboard(keyLines(ditDown_, dahDown_, swap_->isChecked())));
    }
    return key.key() != Qt::Key_Control;
}

// Opens the keyboard's part alone: a device's key that is closed stays so, and linesChanged() gets
// what remains after merging.
void TSendingWindow::releaseKeyboard() {
    ditDown_ = dahDown_ = false;
    linesChanged(lines_.setKeyboard(0));
}

// A closing starts an attempt after a check; two seconds after the last opening, it ends.
void TSendingWindow::linesChanged(int lines) {
    // Starting a running timer begins its time anew, so the pause counts from the last opening.
    // Without an attempt there is nothing to end.
    if (lines == 0) {
        if (attempting_)
            stopped_->start();
        return;
    }
    // Keying goes on, so the pause is off. Later closings add to the same attempt until checkNow()
    // ends it.
    stopped_->stop();
    if (!attempting_)
        startAttempt();
}

// The last check stays in sight until the new attempt is read: the Ctrl of Ctrl+Return keys, and
// pressing it again must not wipe the score.
void TSendingWindow::startAttempt() {
    attempting_ = true;
    attemptShown_ = false;
    decoded_.clear();
    elements_.clear();
}

// Clears the last check's score, figures and message once per attempt; attemptShown_ turns the
// further calls from poll() into no-ops. The picture is not cleared here, as poll() replaces it
// right after its own call.
void TSendingWindow::showAttempt() {
    if (attemptShown_)
        return;
    attemptShown_ = true;
    score_->clear();
    showFigures({NAN, NAN, NAN, NAN, NAN, NAN});
    showStatus(QString());
}

// What was decoded before the attempt began (the Ctrl of Ctrl+Return keys a dit) is dropped.
void TSendingWindow::poll() {
    bool read = false;
    const std::size_t decodedBefore = decoded_.size();
    // Read to the end even without an attempt, or old symbols would turn up in the next one. Code
    // 0 is an unreadable pattern and is kept; a negative code ends the loop.
    for (int code = _BrenoxGetSymFromKeyBuffer(); code >= 0; code = _BrenoxGetSymFromKeyBuffer()) {
        read = true;
        // A leading space and a second one in a row are dropped: space, A, space, space, B is kept
        // as "A B".
        if (!attempting_ || (code == ' ' && (decoded_.empty() || decoded_.back() == u' ')))
            continue;
        decoded_.push_back(decodedCharacter(code));
    }
    if (decoded_.size() != decodedBefore) {
        showAttempt();
        decodedEdit_->setPlainText(QString::fromStdU16String(decoded_));
    }
    std::int32_t microseconds = 0;
    for (int kind = _BrenoxGetElementFromKeyBuffer(&microseconds); kind >= 0;
         kind = _BrenoxGetElementFromKeyBuffer(&microseconds)) {
        read = true;
        // Kinds outside 1 to 5 are left out, since the value is cast to ElementKind and later used
        // as an array index.
        if (attempting_ && kind >= 1 && kind <= 5)
            elements_.push_back({static_cast<ElementKind>(kind), double(microseconds)});
    }
    if (!read || !attempting_ || elements_.empty())
        return;
    showAttempt();
    // Rebuilt from the whole attempt, as new elements shift the measured unit and with it the
    // earlier characters' lengths.
    picture_->setCharacters(lastCharacters(elements_, kPictureCharacters));
    // The decoder can deliver after the key has opened, so the pause starts anew with what was
    // read last and does not cut it off.
    if (lines_.now() == 0)
        stopped_->start();
}

void TSendingWindow::checkNow() {
    // Fetches what was decoded since the last tick, so the final character is scored too. The
    // timer is stopped after it, because poll() may have just started it.
    poll();
    stopped_->stop();
    // Taken before attempting_ is cleared. The attempt ends in the cases below as well, so the
    // next closing begins with empty buffers, and a second check without new keying stores nothing
    // twice.
    const bool keyed = attempting_ && !(decoded_.empty() && elements_.empty());
    attempting_ = false;
    if (!keyed) {
        showStatus(tr("Nothing keyed yet: key the practice text, then stop for two seconds."));
        return;
    }
    // The normalized text is tested, so a text that normalizes to nothing counts as none; such an
    // attempt is neither scored nor stored.
    if (copycheck::normalizeCopyText(practice_).empty()) {
        showStatus(tr("There is no practice text to score against: choose a source with text."));
        return;
    }
    const copycheck::SendingCheck check =
        checkSending(practice_, decoded_, elements_, keyMode(), keyWpm_->value(),
                     QDateTime::currentMSecsSinceEpoch());
    score_->setText(tr("%1 %").arg(check.score));
    showFigures(check.fist);
    showStatus(tr("%1 of %2 characters keyed right.").arg(check.rightCount).arg(check.sentCount));
    // The store is optional; without one the check is just shown.
    if (store_)
        store_(check);
}

// The dah to dit ratio is shown as it is, since its ideal is 3; the spaces come as ratios to their
// ideal and are shown in percent. NaN is tested before rounding.
void TSendingWindow::showFigures(const copycheck::FistFigures& fist) {
    speed_->setText(std::isnan(fist.wpm) ? QStringLiteral("–")
                                         : tr("%1 WPM").arg(std::lround(fist.wpm)));
    ditDah_->setText(figure(fist.ditDahRatio, QStringLiteral("%1")));
    elementSpace_->setText(percentOfIdeal(fist.elementSpace));
    characterSpace_->setText(percentOfIdeal(fist.characterSpace));
    wordSpace_->setText(percentOfIdeal(fist.wordSpace));
    evenness_->setText(std::isnan(fist.evennessPercent)
                           ? QStringLiteral("–")
                           : tr("%1 %").arg(std::lround(fist.evennessPercent)));
}

void TSendingWindow::showStatus(const QString& text) { status_->setText(text); }

// The ports the chosen source can read; the device stays editable for a port not listed (a
// link such as /dev/serial/by-id/…).
void TSendingWindow::fillDevices() {
    const QString source = keySource_->currentData().toString();
    // The text is put back after the refill, so a device typed by hand survives a list that does
    // not hold it. The blocker keeps the box silent meanwhile.
    const QString current = device_->currentText();
    const QSignalBlocker blocker(device_);
    device_->clear();
    if (source == kSerial) {
        for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
            device_->addItem(port.systemLocation());
    } else if (source == kMidi) {
        device_->addItems(keyinput::MidiKey::ports());
    }
    device_->setCurrentText(current);
    device_->setEnabled(source != kKeyboard);
    // Debouncing is passed to the serial reader alone, so the control is greyed for the other
    // sources.
    debounce_->setEnabled(source == kSerial);
}

// A key device is read only while the window is shown: the port is free otherwise.
void TSendingWindow::reopenDevice() {
    // Closed before the tests below, so that going to the keyboard, an empty device name or a
    // hidden window also ends the old reader.
    closeDevice();
    const QString source = keySource_->currentData().toString();
    if (!isVisible() || source == kKeyboard)
        return;
    const QString device = device_->currentText().trimmed();
    if (device.isEmpty()) {
        showStatus(tr("Choose the device the key is on."));
        return;
    }
    // Runs on the reader's thread and holds a bare pointer to the window, so the reader has to be
    // stopped before the window goes.
    const auto onLines = [this](int lines) { deviceLines(lines); };
    // An empty result means that the reader runs; otherwise it holds the message for the status
    // line.
    const std::optional<QString> problem =
        source == kSerial
            ? serialKey_->start({device, debounce_->value(), swap_->isChecked()}, onLines)
        : midiKey_ ? midiKey_->start({device, swap_->isChecked()}, onLines)
                   : std::optional<QString>(tr("There is no MIDI on this computer."));
    showStatus(problem ? *problem : tr("Reading the key on %1.").arg(device));
}

// The devices report no release when stopped: the tone they keyed is ended here.
void TSendingWindow::closeDevice() {
    serialKey_->stop();
    if (midiKey_)
        midiKey_->stop();
    // After the readers are stopped, so a late report cannot close the line again. A paddle held
    // on the keyboard stays: keyboard 1 and device 2 merge to 3, and 1 remains.
    linesChanged(lines_.setDevice(0));
}

// On the device's own thread: the keyer is told at once, the window when it comes to it.
void TSendingWindow::deviceLines(int lines) {
    // The merged lines are copied into the queued call. linesChanged() starts and stops a timer
    // and changes the attempt, which belong to the window's thread.
    const int merged = lines_.setDevice(lines);
    QMetaObject::invokeMethod(
        this, [this, merged] { linesChanged(merged); }, Qt::QueuedConnection);
}

// Closing comes first, as it ends the tone, and the message last, so it is what stays in sight.
// The chosen source is kept, so the next showing or change of the device tries it again.
void TSendingWindow::deviceLost(const QString& message) {
    closeDevice();
    showStatus(message + QLatin1Char(' ') + tr("The sidetone is ended."));
}
