#include "app/MarlekApplication.h"
#include "app/MarlekWindows.h"
#include "app/TerminationSignals.h"

int main(int argc, char** argv) {
    MarlekApplication application(argc, argv);
    MarlekWindows windows(volume::makeSystemVolumeBackend());
    closeOnTerminationSignals(windows.form1);
    windows.form1.show();
    windows.startWhereTheLearnerAsked();
    return application.exec();
}
