/*
 * Drives a radio by text commands over a serial link and shows its replies in the window's log.
 * Buttons and the send field all end in sendCommand(), which does nothing while the port is
 * closed. Replies arrive through ComPortTcvrRxChar(), which joins pieces into whole replies before
 * logging them. The two sides share sending_: while a command goes out, incoming bytes are left in
 * the link and are read when the send ends.
 */
#include "transceiver/Unit3.h"

#include "transceiver/SerialLink.h"
#include "transceiver/TransceiverRules.h"
#include "ui_Unit3.h"
#include "widgets/ErrorGuard.h"
#include "widgets/TextControls.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QLocale>
#include <QSerialPortInfo>

#include <algorithm>
#include <iterator>

namespace {

QString currentTimeStamp() {
    // Taken once, so that date and time belong to the same moment even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    // The locale's long time format can carry a time zone, which is removed from the pattern
    // before the time is formatted.
    const QString timeFormat =
        toQString(transceiver::withoutTimeZone(toU16(locale.timeFormat(QLocale::LongFormat))));
    const QString time = locale.toString(now.time(), timeFormat);
    return toQString(transceiver::timeStamp(toU16(date), toU16(time), now.time() == QTime(0, 0)));
}

// Ends a send: replies held back while it ran are handled now.
class SendingScope {
public:
    // Remembers whether a send was already running. In a nested send outer_ is true, so the inner
    // end leaves sending_ set and reads nothing; only the outermost end clears it and handles the
    // replies.
    SendingScope(bool& sending, TTransceiverWindow& window)
        : sending_(sending), window_(window), outer_(sending) {
        sending_ = true;
    }
    ~SendingScope() {
        sending_ = outer_;
        // Guarded because an exception that leaves a destructor would end the program. The flag is
        // restored first, or ComPortTcvrRxChar() would return at once.
        if (!outer_)
            runGuarded([this] { window_.ComPortTcvrRxChar(); });
    }
    SendingScope(const SendingScope&) = delete;
    SendingScope& operator=(const SendingScope&) = delete;

private:
    bool& sending_;
    TTransceiverWindow& window_;
    const bool outer_;
};

} // namespace

QStringList TTransceiverWindow::systemPortNames() {
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    return names;
}

TTransceiverWindow::TTransceiverWindow(QWidget* parent, PortEnumerator listPorts)
    : QWidget(parent), ui(std::make_unique<Ui::TTransceiverWindow>()),
      ComPortTcvr(new transceiver::SerialLink(this)) {
    ui->setupUi(this);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    applyFormHints(*this);
    fillPortList(listPorts ? listPorts() : QStringList());

    connectHandler(ui->ButtonConnect, &QPushButton::clicked, this,
                   &TTransceiverWindow::ButtonConnectClick);
    connectHandler(ui->ButtonSwitchTxOn, &QPushButton::clicked, this,
                   &TTransceiverWindow::ButtonSwitchTxOnClick);
    connectHandler(ui->ButtonSwitchTXBack, &QPushButton::clicked, this,
                   &TTransceiverWindow::ButtonSwitchTXBackClick);
    connectHandler(ComPortTcvr, &transceiver::SerialLink::received, this,
                   &TTransceiverWindow::ComPortTcvrRxChar);
    ui->EditSend->installEventFilter(this);
}

TTransceiverWindow::~TTransceiverWindow() = default;

void TTransceiverWindow::fillPortList(const QStringList& names) {
    std::vector<std::u16string> plain;
    std::transform(names.begin(), names.end(), std::back_inserter(plain), toU16);
    const std::vector<std::u16string> sorted = transceiver::sortedPortNames(std::move(plain));
    for (const std::u16string& name : sorted)
        ui->ComComboBoxTcvr->addItem(toQString(name));
    // The index counts in the sorted list, the order in which the names were added. Without the
    // design port, -1 leaves nothing selected and the placeholder shows.
    const auto design = transceiver::designPortIndex(sorted);
    ui->ComComboBoxTcvr->setCurrentIndex(design ? static_cast<int>(*design) : -1);
    // An empty field opens the design port; say so.
    ui->ComComboBoxTcvr->lineEdit()->setPlaceholderText(toQString(transceiver::kDesignPort));
}

// Sends the same command as the "TX on" button, and only with the box checked.
void TTransceiverWindow::preSendSwitch() {
    if (ui->CheckBoxSwitch->isChecked())
        ButtonSwitchTxOnClick();
}

void TTransceiverWindow::ButtonConnectClick() {
    if (ComPortTcvr->isOpen()) {
        disconnectPort();
        return;
    }
    const std::u16string location =
        transceiver::portLocation(toU16(ui->ComComboBoxTcvr->currentText()));
    // The caption changes only after open() returns, so an exception from it leaves "Connect"
    // standing.
    ComPortTcvr->open(toQString(location));
    ui->ButtonConnect->setText(QStringLiteral("Disconnect"));
    logLines({currentTimeStamp()});
    // Asks the radio to identify itself; the answer appears in the log like other replies.
    sendCommand(QStringLiteral("ID;"));
}

void TTransceiverWindow::ButtonSwitchTxOnClick() { sendCommand(ui->EditSwitchBeforeTX->text()); }

void TTransceiverWindow::ButtonSwitchTXBackClick() { sendCommand(ui->EditSwitchAfterTX->text()); }

void TTransceiverWindow::EditSendEnter() { sendCommand(ui->EditSend->text()); }

void TTransceiverWindow::ComPortTcvrRxChar() {
    // Bytes that arrive during a send stay in the link until SendingScope calls this method again.
    if (sending_ || !ComPortTcvr->isOpen())
        return;
    const QByteArray bytes = ComPortTcvr->readAll();
    if (bytes.isEmpty())
        return;
    // Text without its closing ";" waits in TcvrRxPending. If "ID0" comes first and "19;" later,
    // the reply is logged once, after the second piece.
    const std::vector<std::u16string> replies = transceiver::takeReplies(
        TcvrRxPending,
        transceiver::decodeSingleByte(std::string_view(bytes.constData(), bytes.size())));
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(replies.size()));
    for (const std::u16string& reply : replies)
        lines.append(toQString(reply));
    logLines(lines);
}

void TTransceiverWindow::FormClose() {
    if (ComPortTcvr->isOpen())
        disconnectPort();
    hide();
}

void TTransceiverWindow::sendCommand(const QString& command) {
    if (!ComPortTcvr->isOpen())
        return;
    // Must exist before send(), so that replies are held back from the start; its destructor also
    // runs when send() throws.
    SendingScope scope(sending_, *this);
    ComPortTcvr->send(transceiver::commandBytes(toU16(command)));
}

void TTransceiverWindow::disconnectPort() {
    ui->ButtonConnect->setText(QStringLiteral("Connect"));
    ComPortTcvr->close();
}

void TTransceiverWindow::logLines(const QStringList& lines) {
    if (lines.isEmpty())
        return;
    // One append for the whole batch keeps a flood of replies linear.
    ui->MemoTcvr->appendPlainText(withLfBreaks(lines.join(QChar(u'\n'))));
}

void TTransceiverWindow::closeEvent(QCloseEvent* event) {
    // An error while closing the port is caught here, so the close event is accepted either way.
    runGuarded([this] { FormClose(); });
    event->accept();
}

bool TTransceiverWindow::eventFilter(QObject* watched, QEvent* event) {
    // Entering the field sends its command; coming back to the window or out of a menu is not
    // entering it.
    if (watched == ui->EditSend && event->type() == QEvent::FocusIn) {
        // Tab or a mouse click into the field therefore sends; returning from another window or a
        // popup does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            runGuarded([this] { EditSendEnter(); });
    }
    // The event is passed on, so the field still takes the focus as usual.
    return QWidget::eventFilter(watched, event);
}
