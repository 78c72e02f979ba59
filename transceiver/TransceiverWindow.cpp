#include "transceiver/TransceiverWindow.h"

#include "charsets/Windows1252.h"
#include "keyer/brenoxex.h"
#include "transceiver/ReplyLog.h"
#include "transceiver/RigLink.h"
#include "transceiver/SerialLink.h"
#include "transceiver/TransceiverRules.h"
#include "transceiver/TransmitWatchdog.h"
#include "ui_TransceiverWindow.h"
#include "widgets/ErrorGuard.h"
#include "widgets/TextControls.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

QString currentTimeStamp() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QString timeFormat =
        toQString(transceiver::withoutTimeZone(toU16(locale.timeFormat(QLocale::LongFormat))));
    const QString time = locale.toString(now.time(), timeFormat);
    return toQString(transceiver::timeStamp(toU16(date), toU16(time), now.time() == QTime(0, 0)));
}

} // namespace

QStringList TTransceiverWindow::systemPortNames() {
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    return names;
}

QString TTransceiverWindow::timeStampNow() { return currentTimeStamp(); }

bool TTransceiverWindow::keyerReportsBusy() { return _BrenoxKeyerBusy() != 0; }

QString TTransceiverWindow::replyLogPath() {
    return QString::fromStdString(transceiver::replyLogLocation(
        qEnvironmentVariable("XDG_STATE_HOME").toStdString(), QDir::homePath().toStdString()));
}

TTransceiverWindow::TTransceiverWindow(QWidget* parent, PortEnumerator listPorts,
                                       KeyerBusyQuery keyerBusy)
    : QWidget(parent), ui(std::make_unique<Ui::TTransceiverWindow>()),
      ComPortTcvr(new transceiver::SerialLink(this)), keyerBusy_(std::move(keyerBusy)),
      backToReceive_(std::make_unique<transceiver::BackToReceive>()), keyerPoll_(new QTimer(this)),
      showTimer_(new QTimer(this)), rig_(new transceiver::RigLink(this)) {
    ui->setupUi(this);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    applyFormHints(*this);
    listPorts_ = std::move(listPorts);
    // An empty field opens the default port; say so.
    ui->ComComboBoxTcvr->lineEdit()->setPlaceholderText(toQString(transceiver::kDefaultPort));
    ui->MemoTcvr->setMaximumBlockCount(kMaxLogLines);
    keyerPoll_->setInterval(kKeyerPollMs);
    showTimer_->setInterval(kShowIntervalMs);
    showTimer_->setSingleShot(true);
    connect(showTimer_, &QTimer::timeout, this, &TTransceiverWindow::showUnshownLines);
    clock_.start();

    connectHandler(ui->ButtonConnect, &QPushButton::clicked, this,
                   &TTransceiverWindow::ButtonConnectClick);
    connectHandler(ui->ButtonSwitchTxOn, &QPushButton::clicked, this,
                   &TTransceiverWindow::ButtonSwitchTxOnClick);
    connectHandler(ui->ButtonSwitchTXBack, &QPushButton::clicked, this,
                   &TTransceiverWindow::ButtonSwitchTXBackClick);
    // Return sends the free command; entering the field only lets the user edit it.
    connectHandler(ui->EditSend, &QLineEdit::returnPressed, this,
                   &TTransceiverWindow::EditSendEnter);
    connectHandler(ComPortTcvr, &transceiver::SerialLink::received, this,
                   &TTransceiverWindow::ComPortTcvrRxChar);
    connect(ComPortTcvr, &transceiver::SerialLink::lost, this, &TTransceiverWindow::portLost);
    connectHandler(keyerPoll_, &QTimer::timeout, this, &TTransceiverWindow::pollKeyer);
    connect(ui->ComComboBoxTcvr, &QComboBox::editTextChanged, this,
            &TTransceiverWindow::showPortPath);
    showPortPath();
    setUpRadio();

    // A command still going out, or the radio's own keyer, counts as keying.
    transmitWatch_ = new transceiver::TransmitWatch(
        transceiver::BackToReceive::kHangMs,
        [this] { return linkOpen() && mayTransmit_ && !ComPortTcvr->sending(); },
        [this] { return (keyerBusy_ && keyerBusy_()) || rig_->radioKeying(); }, this);
    connectHandler(transmitWatch_, &transceiver::TransmitWatch::expired, this,
                   &TTransceiverWindow::switchOffLeftTransmit);
}

TTransceiverWindow::~TTransceiverWindow() = default;

void TTransceiverWindow::fillPortList(const QStringList& names) {
    const QString typed = ui->ComComboBoxTcvr->currentText();
    std::vector<std::u16string> plain;
    std::transform(names.begin(), names.end(), std::back_inserter(plain), toU16);
    const std::vector<std::u16string> sorted = transceiver::sortedPortNames(std::move(plain));
    for (const std::u16string& name : sorted)
        ui->ComComboBoxTcvr->addItem(toQString(name));
    const auto defaultPort = transceiver::defaultPortIndex(sorted);
    ui->ComComboBoxTcvr->setCurrentIndex(defaultPort ? static_cast<int>(*defaultPort) : -1);
    if (!typed.isEmpty()) // a port named before the list came keeps its place
        ui->ComComboBoxTcvr->setEditText(typed);
}

void TTransceiverWindow::showPortPath() {
    // Long device paths do not fit the field: the tooltip names the device a connect opens.
    ui->ComComboBoxTcvr->setToolTip(
        toQString(transceiver::portLocation(toU16(ui->ComComboBoxTcvr->currentText()))));
}

void TTransceiverWindow::preSendSwitch() {
    if (!ui->CheckBoxSwitch->isChecked() || !linkOpen())
        return;
    // Armed even when the switch fails half-way: the part that went out may have keyed the
    // radio. A switch of which nothing went out leaves nothing to undo.
    const auto armBackToReceive = qScopeGuard([this] {
        if (!mayTransmit_)
            return;
        backToReceive_->sendStarted();
        keyerPoll_->start();
    });
    if (backToReceive_->pending()) // still in transmit from the send before
        return;
    switchToTransmit();
    hamlibAwaitTransmit();
}

void TTransceiverWindow::keyingStopped() {
    if (hamlibInUse()) {
        hamlibKeyingStopped();
        return;
    }
    cancelBackToReceive();
    if (ui->CheckBoxSwitch->isChecked())
        switchToReceive();
}

bool TTransceiverWindow::backToReceivePending() const { return backToReceive_->pending(); }

void TTransceiverWindow::switchBackBeforeExit() {
    if (rig_->isOpen()) {
        hamlibSwitchBackBeforeExit();
        return;
    }
    if (!ComPortTcvr->isOpen() || !mayTransmit_)
        return;
    cancelBackToReceive();
    const QString command = ui->EditSwitchAfterTX->text();
    QString outcome = QStringLiteral("%1 sent at program end").arg(command);
    try {
        switchToReceive();
    } catch (const std::exception& error) {
        outcome = QStringLiteral("%1 not sent at program end: %2")
                      .arg(command, QString::fromStdString(error.what()));
    }
    replyLog().writeNote(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString(),
                         toU16(outcome));
}

void TTransceiverWindow::switchToTransmit() {
    if (hamlibInUse()) {
        hamlibSwitch(true);
        return;
    }
    if (!ComPortTcvr->isOpen())
        return;
    // Any part of the command that went out may have keyed the radio.
    const auto remember = qScopeGuard([this] { mayTransmit_ |= ComPortTcvr->bytesSent() > 0; });
    sendCommand(ui->EditSwitchBeforeTX->text());
}

void TTransceiverWindow::switchToReceive() {
    if (hamlibInUse()) {
        hamlibSwitch(false);
        return;
    }
    if (!ComPortTcvr->isOpen())
        return;
    sendCommand(ui->EditSwitchAfterTX->text());
    mayTransmit_ = false;
}

void TTransceiverWindow::pollKeyer() {
    if (!linkOpen()) {
        cancelBackToReceive();
        return;
    }
    if (ComPortTcvr->sending()) // a command is still going out; the next look comes soon
        return;
    const bool busy = (keyerBusy_ && keyerBusy_()) || rig_->radioKeying();
    if (!backToReceive_->due(busy, clock_.elapsed()))
        return;
    keyerPoll_->stop();
    // The switch back belongs to the switch to transmit that went out: it is sent even if
    // "auto" was unticked meanwhile, so that the radio is never left transmitting.
    switchToReceive();
}

void TTransceiverWindow::cancelBackToReceive() {
    backToReceive_->cancel();
    keyerPoll_->stop();
}

void TTransceiverWindow::ButtonConnectClick() {
    if (hamlibInUse()) {
        hamlibConnectClick();
        return;
    }
    if (ComPortTcvr->isOpen()) {
        disconnectPort();
        return;
    }
    const std::u16string location =
        transceiver::portLocation(toU16(ui->ComComboBoxTcvr->currentText()));
    ComPortTcvr->open(toQString(location));
    ui->ButtonConnect->setText(QStringLiteral("Disconnect"));
    logLines({currentTimeStamp()});
    sendCommand(QStringLiteral("ID;"));
}

void TTransceiverWindow::ButtonSwitchTxOnClick() { switchToTransmit(); }

void TTransceiverWindow::ButtonSwitchTXBackClick() {
    // The radio is back in receive by hand: the next send switches it to transmit again.
    cancelBackToReceive();
    switchToReceive();
}

void TTransceiverWindow::EditSendEnter() { sendCommand(ui->EditSend->text()); }

void TTransceiverWindow::ComPortTcvrRxChar() {
    if (ComPortTcvr->sending() || !ComPortTcvr->isOpen())
        return;
    // One read-ahead's worth at a time: a flood is handled in slices between the window's other
    // work.
    const QByteArray bytes = ComPortTcvr->read(transceiver::SerialLink::kReadAheadBytes);
    if (bytes.isEmpty())
        return;
    const std::vector<std::u16string> replies = transceiver::takeReplies(
        TcvrRxPending,
        charsets::decodeWindows1252(std::string_view(bytes.constData(), bytes.size())));
    if (replies.empty())
        return;
    replyLog().write(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString(),
                     replies);
    showReplies(replies);
    if (ComPortTcvr->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this] { runGuarded([this] { ComPortTcvrRxChar(); }); });
}

void TTransceiverWindow::showReplies(const std::vector<std::u16string>& replies) {
    // Lines the window would drop at once are not added at all.
    const std::size_t shown = std::min(replies.size(), static_cast<std::size_t>(kMaxLogLines));
    for (auto reply = replies.end() - static_cast<std::ptrdiff_t>(shown); reply != replies.end();
         ++reply)
        unshownLines_.append(toQString(transceiver::replyForWindow(*reply, kMaxShownReply)));
    if (unshownLines_.size() > 2 * kMaxLogLines)
        unshownLines_.remove(0, unshownLines_.size() - kMaxLogLines);
    // Replies arrive in small reads; the window takes them in at most a few times a second, so
    // that a flood costs the window a fixed amount of work per second.
    if (!showTimer_->isActive())
        showTimer_->start();
}

void TTransceiverWindow::showUnshownLines() {
    if (unshownLines_.size() > kMaxLogLines)
        unshownLines_.remove(0, unshownLines_.size() - kMaxLogLines);
    const QStringList lines = std::exchange(unshownLines_, {});
    appendLines(lines);
}

transceiver::ReplyLog& TTransceiverWindow::replyLog() {
    if (!replyLog_)
        replyLog_ = std::make_unique<transceiver::ReplyLog>(replyLogPath().toStdString());
    return *replyLog_;
}

void TTransceiverWindow::FormClose() {
    if (ComPortTcvr->isOpen())
        disconnectPort();
    if (rig_->isOpen())
        hamlibDisconnect();
    hide();
}

void TTransceiverWindow::sendCommand(const QString& command) {
    if (!ComPortTcvr->isOpen())
        return;
    // Replies that arrived while the command went out waited; they are taken in once it is done.
    const bool inAnotherSend = ComPortTcvr->sending();
    const auto takeHeldReplies = qScopeGuard([this, inAnotherSend] {
        if (!inAnotherSend)
            runGuarded([this] { ComPortTcvrRxChar(); });
    });
    ComPortTcvr->send(transceiver::commandBytes(toU16(command)));
}

void TTransceiverWindow::disconnectPort() {
    cancelBackToReceive();
    const auto close = qScopeGuard([this] {
        mayTransmit_ = false;
        ui->ButtonConnect->setText(QStringLiteral("Connect"));
        ComPortTcvr->close();
    });
    // A radio this program switched to transmit goes back to receive before its port closes; a
    // failed switch back is reported as any serial error, and the port closes all the same.
    if (mayTransmit_)
        switchToReceive();
}

void TTransceiverWindow::portLost(const QString& message, bool alreadyReported) {
    cancelBackToReceive();
    mayTransmit_ = false;
    ui->ButtonConnect->setText(QStringLiteral("Connect"));
    logLines({QStringLiteral("%1 is gone: disconnected").arg(ComPortTcvr->location())});
    if (!alreadyReported)
        reportHandlerError(message);
}

void TTransceiverWindow::switchOffLeftTransmit() {
    cancelBackToReceive();
    const QString what = rig_->isOpen() ? QStringLiteral("transmit off")
                                        : ui->EditSwitchAfterTX->text() + QStringLiteral(" sent");
    const QString why =
        QStringLiteral("Transmit was on with the keyer idle for over %1 s: %2 by the watchdog")
            .arg(QLocale().toString(static_cast<double>(transmitWatch_->limitMs()) / 1000.0), what);
    logLines({why});
    replyLog().writeNote(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString(),
                         toU16(why));
    switchToReceive();
}

void TTransceiverWindow::logLines(const QStringList& lines) {
    // After the replies that came before them.
    showTimer_->stop();
    showUnshownLines();
    appendLines(lines);
}

void TTransceiverWindow::appendLines(const QStringList& lines) {
    if (lines.isEmpty())
        return;
    // One append for the whole batch keeps a flood of replies linear.
    ui->MemoTcvr->appendPlainText(withLfBreaks(lines.join(QChar(u'\n'))));
}

void TTransceiverWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!listPorts_)
        return;
    fillPortList(listPorts_());
    listPorts_ = nullptr;
}

void TTransceiverWindow::closeEvent(QCloseEvent* event) {
    runGuarded([this] { FormClose(); });
    event->accept();
}
