#pragma once

#include "transceiver/HamlibModels.h"
#include "transceiver/RadioSettings.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ui {
class TTransceiverWindow;
}
class QTimer;
namespace transceiver {
class BackToReceive;
class ReplyLog;
class RigLink;
class SerialLink;
class TransmitWatch;
} // namespace transceiver

// The transceiver window: switches a radio to transmit and back over its serial control port.
class TTransceiverWindow : public QWidget {
    Q_OBJECT
public:
    // Names of the system's serial ports, e.g. "ttyUSB0".
    using PortEnumerator = std::function<QStringList()>;
    static QStringList systemPortNames();

    // True while the keyer has a symbol waiting or sounding.
    using KeyerBusyQuery = std::function<bool()>;
    static bool keyerReportsBusy();

    explicit TTransceiverWindow(QWidget* parent = nullptr,
                                PortEnumerator listPorts = &TTransceiverWindow::systemPortNames,
                                KeyerBusyQuery keyerBusy = &TTransceiverWindow::keyerReportsBusy);
    ~TTransceiverWindow() override;

    // The first step of every send: with "auto" checked and the port open, the "TX on" action,
    // and the "RX on" action once the keyer has finished and stayed idle for the hang time. A
    // send that begins while the radio is still in transmit from the one before sends no
    // second "TX on" and moves the "RX on" to its own end. A failed write raises its error,
    // which ends the send before anything reaches the keyer; the "RX on" then follows only if
    // part of the "TX on" went out.
    void preSendSwitch();
    // Keying was stopped (the keyer's transmit buffer emptied): with "auto" checked and the port
    // open, the "RX on" action at once, instead of after the hang time.
    void keyingStopped();
    // An "RX on" is waiting for the keyer to finish.
    bool backToReceivePending() const;
    // The program ends: a radio this window switched to transmit ("auto" or "TX on") and has not
    // switched back gets the "RX on" command while the port is still open, within the usual
    // write limit; the reply log notes whether it went out.
    void switchBackBeforeExit();

    // Radios reached through Hamlib: the models after "Kenwood" in the type box.
    // The settings of the radio dialog; remembered between runs. The serial rate and the
    // transmit switch apply from the next connect, the radio's keyer at once.
    const transceiver::RadioSettings& radioSettings() const { return radioSettings_; }
    void setRadioSettings(const transceiver::RadioSettings& settings);
    // The Hamlib model the type box names, none for "Kenwood".
    std::optional<transceiver::HamlibModel> chosenHamlibModel() const;
    // Puts back the radio, its port and its settings chosen in the run before.
    void restoreRadioChoice();
    // The radio keys practice itself: a Hamlib radio is open, keys Morse, and the user asked
    // for it. Sends then go to keyByRadio() after preSendSwitch(), and the keyer stays silent.
    bool radioKeysPractice() const;
    void keyByRadio(std::u16string_view text, int wpm, double seconds);
    // The Hamlib link, for the program's end and for tests.
    transceiver::RigLink& rigLink() { return *rig_; }

    // Where every reply is written with its time: transceiver.log in the program's folder of the
    // user's state directory ($XDG_STATE_HOME, else ~/.local/state), with the older files beside.
    static QString replyLogPath();

    void ButtonConnectClick();
    void ButtonSwitchTxOnClick();
    void ButtonSwitchTXBackClick();
    void EditSendEnter();
    void ComPortTcvrRxChar();
    void FormClose();

    // Received text that waits for the ";" ending its reply; kept across disconnects.
    std::u16string TcvrRxPending;

    // The most lines the window keeps; the log file keeps them all.
    static constexpr int kMaxLogLines = 10000;
    // The most of one reply the window shows; the log file has it whole.
    static constexpr std::size_t kMaxShownReply = 1024;
    // How often the keyer is asked whether it has finished, while an "RX on" waits.
    static constexpr int kKeyerPollMs = 50;
    // How long replies may wait before the window shows them.
    static constexpr int kShowIntervalMs = 50;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Hamlib's side of the window (TransceiverWindowRadio.cpp).
    void setUpRadio();
    void fillModelList();
    bool hamlibChosen() const;
    // The Hamlib link is what the window's buttons drive now: open, or chosen with no port open.
    bool hamlibInUse() const;
    bool linkOpen() const;
    bool hamlibCanSwitch(const transceiver::HamlibModel& model) const;
    void hamlibConnectClick();
    void hamlibDisconnect();
    void hamlibSwitch(bool on);
    void hamlibAwaitTransmit();
    void hamlibKeyingStopped();
    void hamlibSwitchBackBeforeExit();
    void hamlibOpened(const QString& frequency, const QString& mode);
    void hamlibFailed(const QString& message);
    void hamlibLost(const QString& message);
    void showWhatApplies();
    static QString timeStampNow();
    void rememberRadioChoice() const;
    QString hamlibLocation(const transceiver::HamlibModel& model) const;

    void fillPortList(const QStringList& names);
    // The system's ports are listed when the window is first shown: asking the system takes
    // milliseconds that the program's start should not wait for.
    PortEnumerator listPorts_;
    void showPortPath();
    void sendCommand(const QString& command);
    void switchToTransmit();
    void switchToReceive();
    void disconnectPort();
    void portLost(const QString& message, bool alreadyReported);
    void switchOffLeftTransmit();
    void pollKeyer();
    void cancelBackToReceive();
    void logLines(const QStringList& lines);
    void appendLines(const QStringList& lines);
    void showReplies(const std::vector<std::u16string>& replies);
    void showUnshownLines();
    transceiver::ReplyLog& replyLog();

    const std::unique_ptr<Ui::TTransceiverWindow> ui;
    transceiver::SerialLink* ComPortTcvr;
    const KeyerBusyQuery keyerBusy_;
    const std::unique_ptr<transceiver::BackToReceive> backToReceive_;
    QTimer* keyerPoll_;
    // Replies read but not in the window yet, the latest kMaxLogLines of them at most.
    QStringList unshownLines_;
    QTimer* showTimer_;
    QElapsedTimer clock_;
    std::unique_ptr<transceiver::ReplyLog> replyLog_;
    // Some of a "TX on" command went out since the last whole "RX on": the radio may transmit.
    bool mayTransmit_ = false;
    // Switches a radio back that stayed in transmit with the keyer idle.
    transceiver::TransmitWatch* transmitWatch_;

    transceiver::RigLink* rig_;
    transceiver::RadioSettings radioSettings_;
    // The model the Hamlib link opened, and the settings it was opened with.
    std::optional<transceiver::HamlibModel> openModel_;
    transceiver::RadioSettings openSettings_;
    std::vector<transceiver::HamlibModel> models_;
    // A switch to transmit is awaited; a failure is raised to the send instead of shown.
    bool awaitingTransmit_ = false;
    QString awaitFailure_;
};
