#include "app/MarlekWindows.h"

MarlekWindows::MarlekWindows(std::unique_ptr<volume::VolumeBackend> volume,
                             TTransceiverWindow::PortEnumerator listPorts)
    : form1(std::move(volume)), formSelection(form1),
      transceiverWindow(nullptr, std::move(listPorts)) {
    form1.connectPeers(&formSelection, &transceiverWindow);
    form1.setBeforeSend([this] { transceiverWindow.preSendSwitch(); });
}
