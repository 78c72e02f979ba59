/*
 * Shows an error through the running MarlekApplication, or in a plain message box when there is
 * none.
 */
#include "app/ErrorGuard.h"

#include "app/MarlekApplication.h"

#include <QMessageBox>

void reportHandlerError(const QString& text) {
    if (auto* application = qobject_cast<MarlekApplication*>(QCoreApplication::instance()))
        application->showError(text);
    else
        QMessageBox::critical(nullptr, QString(), text);
}
