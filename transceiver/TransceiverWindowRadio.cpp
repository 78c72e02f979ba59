// The transceiver window's radios reached through Hamlib: the models in the type box, the
// connection, the switch to transmit, the radio's own keyer and what the window remembers.
#include "transceiver/TransceiverWindow.h"

#include "transceiver/ReplyLog.h"
#include "transceiver/RigLink.h"
#include "transceiver/SerialLink.h"
#include "transceiver/TransceiverRules.h"
#include "ui_TransceiverWindow.h"
#include "widgets/ErrorGuard.h"
#include "widgets/ProgramSettings.h"
#include "widgets/TextControls.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <stdexcept>

namespace {

// The text of the type box entry that stands for no Hamlib model, also stored as the remembered
// radio in that case.
const QString kKenwood = QStringLiteral("Kenwood");
// The daemon a network model reaches when no host:port is given.
const QString kDefaultDaemon = QStringLiteral("localhost:4532");
// How long a send waits for the radio to confirm transmit before the keyer starts.
constexpr int kTransmitWaitMs = 2000;

namespace keys {
// These strings are the stored names of the settings. Changing one makes the next run miss the
// value saved under the old name and fall back to the default in restoreRadioChoice().
const QString radio = QStringLiteral("transceiver/radio");
const QString port = QStringLiteral("transceiver/hamlibPort");
const QString rate = QStringLiteral("transceiver/serialRate");
const QString transmit = QStringLiteral("transceiver/transmitSwitch");
const QString radioKeys = QStringLiteral("transceiver/radioKeysPractice");
} // namespace keys

} // namespace

// Both openFailed and failed end in hamlibFailed(), which tells them apart by whether the link is
// still open.
void TTransceiverWindow::setUpRadio() {
    fillModelList();
    connect(rig_, &transceiver::RigLink::opened, this, &TTransceiverWindow::hamlibOpened);
    connect(rig_, &transceiver::RigLink::openFailed, this, &TTransceiverWindow::hamlibFailed);
    connect(rig_, &transceiver::RigLink::failed, this, &TTransceiverWindow::hamlibFailed);
    connect(rig_, &transceiver::RigLink::lost, this, &TTransceiverWindow::hamlibLost);
    connect(ui->ComboBoxSelectTcvr, &QComboBox::currentTextChanged, this,
            &TTransceiverWindow::showWhatApplies);
    // activated comes only from the user's own pick, so a selection made by the program is not
    // written back to the settings.
    connect(ui->ComboBoxSelectTcvr, &QComboBox::activated, this,
            &TTransceiverWindow::rememberRadioChoice);
    // A Kenwood port closed leaves the fields to the radio chosen meanwhile.
    connect(ui->ButtonConnect, &QPushButton::clicked, this, &TTransceiverWindow::showWhatApplies);
    connect(ComPortTcvr, &transceiver::SerialLink::lost, this,
            &TTransceiverWindow::showWhatApplies);
    showWhatApplies();
}

void TTransceiverWindow::fillModelList() {
    models_ = transceiver::hamlibModels();
    QStringList names;
    names.reserve(static_cast<qsizetype>(models_.size()));
    for (const transceiver::HamlibModel& model : models_)
        names.append(QString::fromStdString(model.name()));
    QComboBox& box = *ui->ComboBoxSelectTcvr;
    const QSignalBlocker quiet(&box);
    // The box keeps the width it had with "Kenwood" alone; its list is as wide as the names.
    box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Seven letters of "Kenwood" and two to spare: room for nine characters, however long the
    // model names are.
    box.setMinimumContentsLength(kKenwood.size() + 2);
    box.addItems(names);
    box.setMaxVisibleItems(20);
    // The scroll bar's width is added so that it does not cover the ends of the names once the
    // list exceeds 20 rows.
    box.view()->setMinimumWidth(box.view()->sizeHintForColumn(0) +
                                box.view()->verticalScrollBar()->sizeHint().width());
}

// The model is found by the text shown in the box, so the entries must stay exactly what
// model.name() gives.
std::optional<transceiver::HamlibModel> TTransceiverWindow::chosenHamlibModel() const {
    return transceiver::modelNamed(models_, ui->ComboBoxSelectTcvr->currentText().toStdString());
}

bool TTransceiverWindow::hamlibChosen() const { return chosenHamlibModel().has_value(); }

// An open link decides before the type box does. With the Kenwood port open and a Hamlib model
// picked, this stays false until that port closes; with the Hamlib link open it stays true even if
// "Kenwood" is picked.
bool TTransceiverWindow::hamlibInUse() const {
    return rig_->isOpen() || (!ComPortTcvr->isOpen() && hamlibChosen());
}

bool TTransceiverWindow::linkOpen() const { return ComPortTcvr->isOpen() || rig_->isOpen(); }

// None refuses for each kind of radio. Otherwise only one case fails: a model that is not a
// network one, set to Cat, without catTransmit. The same model with another switch passes.
bool TTransceiverWindow::hamlibCanSwitch(const transceiver::HamlibModel& model) const {
    using transceiver::TransmitSwitch;
    // An open radio keeps the switch it was opened with.
    const TransmitSwitch how = rig_->isOpen() ? openSettings_.transmit : radioSettings_.transmit;
    if (how == TransmitSwitch::None)
        return false;
    // A daemon switches as it was told to; a serial line always can.
    return model.network || how != TransmitSwitch::Cat || model.catTransmit;
}

void TTransceiverWindow::showWhatApplies() {
    const bool hamlib = hamlibInUse();
    // The Kenwood text commands mean nothing to a radio driven by Hamlib.
    for (QWidget* field :
         {static_cast<QWidget*>(ui->EditSwitchBeforeTX),
          static_cast<QWidget*>(ui->EditSwitchAfterTX), static_cast<QWidget*>(ui->EditSend)})
        field->setEnabled(!hamlib);
    // While the link is open the opened model counts, not the one the box shows, since the user
    // may pick another meanwhile.
    const std::optional<transceiver::HamlibModel> model =
        rig_->isOpen() ? openModel_ : chosenHamlibModel();
    const bool switches = !hamlib || (model && hamlibCanSwitch(*model));
    ui->ButtonSwitchTxOn->setEnabled(switches);
    ui->ButtonSwitchTXBack->setEnabled(switches);
    ui->ComComboBoxTcvr->lineEdit()->setPlaceholderText(
        model && model->network ? kDefaultDaemon : toQString(transceiver::kDefaultPort));
}

// Surrounding blanks are dropped first. An empty field becomes "localhost:4532" for a network
// model and stays empty for a model with neither network nor serial port; only serial models go
// through portLocation().
QString TTransceiverWindow::hamlibLocation(const transceiver::HamlibModel& model) const {
    const QString typed = ui->ComComboBoxTcvr->currentText().trimmed();
    if (model.network)
        return typed.isEmpty() ? kDefaultDaemon : typed;
    if (!model.serial)
        return typed;
    return toQString(transceiver::portLocation(toU16(typed)));
}

void TTransceiverWindow::hamlibConnectClick() {
    if (rig_->isOpen()) {
        hamlibDisconnect();
        return;
    }
    const std::optional<transceiver::HamlibModel> model = chosenHamlibModel();
    if (!model)
        return;
    // Model and settings are fixed before open(), because hamlibOpened() and hamlibCanSwitch()
    // read them. The copy in openSettings_ keeps a later setRadioSettings() from changing how the
    // open radio is switched.
    openModel_ = model;
    mayTransmit_ = false;
    openSettings_ = radioSettings_;
    rig_->open(model->id, hamlibLocation(*model), openSettings_);
    ui->ButtonConnect->setText(QStringLiteral("Disconnect"));
    logLines({timeStampNow()});
    rememberRadioChoice();
    showWhatApplies();
}

void TTransceiverWindow::hamlibDisconnect() {
    // The waiting "RX on" is dropped first, so that it cannot come due on a link that is closed.
    cancelBackToReceive();
    // The link switches a radio it put in transmit back before it closes.
    rig_->close();
    mayTransmit_ = false;
    ui->ButtonConnect->setText(QStringLiteral("Connect"));
    showWhatApplies();
}

// Does nothing unless the link is open and its model can be switched, so callers need not check.
void TTransceiverWindow::hamlibSwitch(bool on) {
    if (!rig_->isOpen() || !openModel_ || !hamlibCanSwitch(*openModel_))
        return;
    // The flag goes up before the request and comes down only after the opposite one. If
    // setTransmit() throws either way, the window still holds that the radio may transmit.
    if (on)
        mayTransmit_ = true;
    rig_->setTransmit(on);
    if (!on)
        mayTransmit_ = false;
}

// Holds the send in a local event loop until the radio confirms transmit, a failure or loss
// arrives, or 2000 ms pass. Running out of time is no error: awaitFailure_ is then empty and the
// send goes on. A failure is thrown here, which ends the send.
void TTransceiverWindow::hamlibAwaitTransmit() {
    // The radio keys itself after the switch, in order; the keyer's sound must wait for it.
    if (!rig_->isOpen() || radioKeysPractice() || !openModel_ || !hamlibCanSwitch(*openModel_))
        return;
    QEventLoop waiting;
    awaitingTransmit_ = true;
    awaitFailure_.clear();
    const auto done = [&waiting] { waiting.quit(); };
    // Owns the connections and the timer below. It is destroyed before the loop they refer to, so
    // no late signal or timeout can reach a loop that is gone, even when this method throws.
    QObject context;
    // A confirmed switch to receive does not end the wait; only transmit on does.
    connect(rig_, &transceiver::RigLink::transmitSwitched, &context, [done](bool on) {
        if (on)
            done();
    });
    connect(rig_, &transceiver::RigLink::failed, &context, done);
    connect(rig_, &transceiver::RigLink::lost, &context, done);
    QTimer::singleShot(kTransmitWaitMs, &context, done);
    // The window goes on drawing and its timers run; the user's input waits for the switch.
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    awaitingTransmit_ = false;
    if (!awaitFailure_.isEmpty())
        throw std::runtime_error(std::exchange(awaitFailure_, {}).toStdString());
}

// Reads the current settings rather than those of the opening, so the user's choice takes effect
// on a radio already open.
bool TTransceiverWindow::radioKeysPractice() const {
    return rig_->isOpen() && openModel_ && openModel_->sendsMorse &&
           radioSettings_.radioKeysPractice;
}

void TTransceiverWindow::keyByRadio(std::u16string_view text, int wpm, double seconds) {
    if (!radioKeysPractice())
        return;
    // "auto" waits for the radio's keying as it waits for the keyer's before it switches back.
    rig_->sendMorse(QString::fromStdString(transceiver::radioMorseText(text)), wpm, seconds);
}

// The radio's own keying is stopped before the switch to receive, and the waiting "RX on" is
// cancelled because the switch here takes its place.
void TTransceiverWindow::hamlibKeyingStopped() {
    if (rig_->radioKeying())
        rig_->stopMorse();
    cancelBackToReceive();
    // Stop leaves no radio in transmit, "auto" or not.
    if (mayTransmit_ || ui->CheckBoxSwitch->isChecked())
        switchToReceive();
}

void TTransceiverWindow::hamlibSwitchBackBeforeExit() {
    cancelBackToReceive();
    // Read before transmitOffNow() and the reset below, which would lose the answer. A radio that
    // keys itself counts as transmitting even when mayTransmit_ is not set.
    const bool wasTransmitting = mayTransmit_ || rig_->radioKeying();
    // Asked for in each case; only the note in the log depends on whether the radio was
    // transmitting.
    const bool inTime = rig_->transmitOffNow();
    mayTransmit_ = false;
    if (!wasTransmitting)
        return;
    replyLog().writeNote(
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString(),
        toU16(inTime ? QStringLiteral("transmit off at program end")
                     : QStringLiteral("transmit off at program end not confirmed in time")));
}

void TTransceiverWindow::hamlibOpened(const QString& frequency, const QString& mode) {
    const QString name = openModel_ ? QString::fromStdString(openModel_->name()) : QString();
    // A radio of no port (Hamlib's dummy) has no place to name.
    const QString where =
        rig_->location().isEmpty() ? QString() : QStringLiteral(" at ") + rig_->location();
    // All four values go in with one arg() call, so a percent sign inside a name or location is
    // not taken for a place marker. Without a location the line reads as name, colon, frequency
    // and mode.
    const QString line = QStringLiteral("%1%2: %3 %4").arg(name, where, frequency, mode);
    replyLog().writeNote(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString(),
                         toU16(line));
    logLines({line});
}

// Serves a failed open and a failed command alike. Only the first resets the window to
// disconnected; after a failed command the link stays open and mayTransmit_ keeps its value.
void TTransceiverWindow::hamlibFailed(const QString& message) {
    if (!rig_->isOpen()) { // the open failed
        cancelBackToReceive();
        mayTransmit_ = false;
        ui->ButtonConnect->setText(QStringLiteral("Connect"));
        showWhatApplies();
    }
    // During hamlibAwaitTransmit() the message is kept for that method to throw, so the error is
    // raised to the send and not reported here as well.
    if (awaitingTransmit_) {
        awaitFailure_ = message;
        return;
    }
    reportHandlerError(message);
}

// The link is already gone, so nothing is sent to the radio: the waiting "RX on" and the transmit
// flag are just cleared. During a wait for transmit the message goes to the send, as in
// hamlibFailed().
void TTransceiverWindow::hamlibLost(const QString& message) {
    cancelBackToReceive();
    mayTransmit_ = false;
    ui->ButtonConnect->setText(QStringLiteral("Connect"));
    logLines({QStringLiteral("%1 is gone: disconnected").arg(rig_->location())});
    showWhatApplies();
    if (awaitingTransmit_) {
        awaitFailure_ = message;
        return;
    }
    reportHandlerError(message);
}

void TTransceiverWindow::setRadioSettings(const transceiver::RadioSettings& settings) {
    radioSettings_ = settings;
    showWhatApplies();
    rememberRadioChoice();
}

void TTransceiverWindow::rememberRadioChoice() const {
    const std::unique_ptr<QSettings> settings = programSettings();
    if (!settings)
        return;
    const std::optional<transceiver::HamlibModel> model = chosenHamlibModel();
    settings->setValue(keys::radio, model ? QString::fromStdString(model->name()) : kKenwood);
    // The port is stored only with a Hamlib model, so picking "Kenwood" leaves the last Hamlib
    // port remembered.
    if (model)
        settings->setValue(keys::port, ui->ComComboBoxTcvr->currentText());
    settings->setValue(keys::rate, radioSettings_.serialRate);
    // Stored by name, which restoreRadioChoice() turns back into the value.
    settings->setValue(keys::transmit, QString::fromLatin1(transceiver::transmitSwitchName(
                                           radioSettings_.transmit)));
    settings->setValue(keys::radioKeys, radioSettings_.radioKeysPractice);
}

void TTransceiverWindow::restoreRadioChoice() {
    const std::unique_ptr<QSettings> settings = programSettings();
    if (!settings)
        return;
    transceiver::RadioSettings restored;
    restored.serialRate = settings->value(keys::rate, 0).toInt();
    // A missing or unknown name falls back to Cat.
    restored.transmit =
        transceiver::transmitSwitchNamed(settings->value(keys::transmit).toString().toStdString())
            .value_or(transceiver::TransmitSwitch::Cat);
    restored.radioKeysPractice = settings->value(keys::radioKeys, false).toBool();
    radioSettings_ = restored;
    const QString radio = settings->value(keys::radio, kKenwood).toString();
    const int row = ui->ComboBoxSelectTcvr->findText(radio, Qt::MatchExactly);
    // Row 0 and -1, the answer for a name no longer in the list, both leave the box and the port
    // field as they are. The other settings are restored regardless.
    if (row > 0) {
        const QString port = settings->value(keys::port).toString();
        // Keeps showWhatApplies() from running on a half restored choice; it is called once at the
        // end instead.
        const QSignalBlocker quiet(ui->ComboBoxSelectTcvr);
        ui->ComboBoxSelectTcvr->setCurrentIndex(row);
        if (!port.isEmpty())
            ui->ComComboBoxTcvr->setEditText(port);
    }
    showWhatApplies();
}
