#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TTransceiverWindow;
}
namespace transceiver {
class SerialLink;
}

// The transceiver window: switches a radio to transmit and back over its serial control port.
class TTransceiverWindow : public QWidget {
    Q_OBJECT
public:
    // Names of the system's serial ports, e.g. "ttyUSB0".
    using PortEnumerator = std::function<QStringList()>;
    static QStringList systemPortNames();

    explicit TTransceiverWindow(QWidget* parent = nullptr,
                                PortEnumerator listPorts = &TTransceiverWindow::systemPortNames);
    ~TTransceiverWindow() override;

    // The first step of every send: with "auto" checked, the "TX on" action. A failed write
    // raises its error, which ends the send before anything reaches the keyer.
    void preSendSwitch();

    void ButtonConnectClick();
    void ButtonSwitchTxOnClick();
    void ButtonSwitchTXBackClick();
    void EditSendEnter();
    void ComPortTcvrRxChar();
    void FormClose();

    // Received text that waits for the ";" ending its reply; kept across disconnects.
    std::u16string TcvrRxPending;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillPortList(const QStringList& names);
    void sendCommand(const QString& command);
    void disconnectPort();
    void logLines(const QStringList& lines);

    const std::unique_ptr<Ui::TTransceiverWindow> ui;
    transceiver::SerialLink* ComPortTcvr;
    // Set while a command goes out: replies that arrive meanwhile wait until it is done.
    bool sending_ = false;
};
