#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TTransceiverWindow;
}

// The transceiver window: switches a radio to transmit and back over its serial control port.
class TTransceiverWindow : public QWidget {
    Q_OBJECT
public:
    explicit TTransceiverWindow(QWidget* parent = nullptr);
    ~TTransceiverWindow() override;

    // The first step of every send: with "auto" checked, the "TX on" action. A failed write
    // raises its error, which ends the send before anything reaches the keyer.
    void preSendSwitch();

    const std::unique_ptr<Ui::TTransceiverWindow> ui;
};
