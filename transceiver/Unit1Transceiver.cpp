// The main window's side of transceiver control: "View" → "Transceiver".
#include "app/Unit1.h"
#include "transceiver/Unit3.h"

void TForm1::TransceiverClick() {
    if (!transceiver_)
        return;
    transceiver_->show();
    transceiver_->raise();
    transceiver_->activateWindow();
}
