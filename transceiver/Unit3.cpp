#include "transceiver/Unit3.h"

#include "ui_Unit3.h"

TTransceiverWindow::TTransceiverWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TTransceiverWindow>()) {
    ui->setupUi(this);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
}

TTransceiverWindow::~TTransceiverWindow() = default;

void TTransceiverWindow::preSendSwitch() {}
