/*
 * Catches standard exceptions that escape event delivery, shows their text in a modal box and
 * answers that the event was not handled.
 */
#include "widgets/GuardedApplication.h"

#include <QMessageBox>

#include <exception>

void GuardedApplication::showError(const QString& text) {
    QMessageBox::critical(activeWindow(), applicationName(), text);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    }
    return false;
}
