#include "app/MarlekApplication.h"
#include "app/TerminationSignals.h"
#include "app/Unit1.h"
#include "selection/Unit2.h"
#include "transceiver/Unit3.h"

int main(int argc, char** argv) {
    MarlekApplication application(argc, argv);
    TForm1 form1(volume::makeSystemVolumeBackend());
    TFormSelection formSelection(&form1);
    TTransceiverWindow transceiverWindow;
    form1.connectPeers(&formSelection, &transceiverWindow);
    closeOnTerminationSignals(form1);
    form1.show();
    return application.exec();
}
