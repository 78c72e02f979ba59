/*
 * Puts a handler's error text in a critical message box, through the overridable showError() where
 * the application has one.
 */
#include "widgets/ErrorGuard.h"

#include "widgets/GuardedApplication.h"

#include <QMessageBox>

void reportHandlerError(const QString& text) {
    if (auto* application = qobject_cast<GuardedApplication*>(QCoreApplication::instance()))
        application->showError(text);
    else
        QMessageBox::critical(QApplication::activeWindow(), QString(), text);
}
