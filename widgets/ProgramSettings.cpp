#include "widgets/ProgramSettings.h"

#include <QCoreApplication>

std::unique_ptr<QSettings> programSettings() {
    const QString organisation = QCoreApplication::organizationName().isEmpty()
                                     ? QCoreApplication::applicationName()
                                     : QCoreApplication::organizationName();
    return std::make_unique<QSettings>(organisation, QCoreApplication::applicationName());
}
