#pragma once

#include "app/Unit1.h"
#include "selection/Unit2.h"
#include "transceiver/Unit3.h"

#include <memory>

// The program's three windows, wired together in one place: the selection window works on the
// main window's practice fields, and every send first runs the transceiver's switch to transmit.
// The other windows stay hidden until the main window opens them.
class MarlekWindows {
public:
    explicit MarlekWindows(
        std::unique_ptr<volume::VolumeBackend> volume,
        TTransceiverWindow::PortEnumerator listPorts = &TTransceiverWindow::systemPortNames);

    TForm1 form1;
    TFormSelection formSelection;
    TTransceiverWindow transceiverWindow;
};
