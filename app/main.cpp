/*
 * Brings the program up: the application object exists before any widget, a problem with the
 * settings is reported over the visible main window, and the event loop's result becomes the exit
 * code.
 */
#include "app/MarlekApplication.h"
#include "app/MarlekWindows.h"
#include "app/TerminationSignals.h"
#include "widgets/ProgramSettings.h"

#include <QMessageBox>

int main(int argc, char** argv) {
    MarlekApplication application(argc, argv);
    MarlekWindows windows(volume::makeSystemVolumeBackend());
    closeOnTerminationSignals(windows.form1);
    windows.form1.show();
    if (const std::optional<QString> problem = programSettingsProblem())
        QMessageBox::warning(&windows.form1, windows.form1.windowTitle(), *problem);
    windows.startWhereTheLearnerAsked();
    return application.exec();
}
