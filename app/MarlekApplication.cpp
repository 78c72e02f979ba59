/*
 * Sets the program's identity during construction, so code that runs once the application exists
 * can read it.
 */
#include "app/MarlekApplication.h"

MarlekApplication::MarlekApplication(int& argc, char** argv) : GuardedApplication(argc, argv) {
    setApplicationName(QStringLiteral("Marlek Control"));
    setApplicationVersion(QStringLiteral(MARLEK_VERSION));
    setDesktopFileName(QStringLiteral("org.marlekcontrol.MarlekControl"));
}
