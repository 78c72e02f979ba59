#include "app/MarlekApplication.h"

#include <QMessageBox>

#include <exception>

MarlekApplication::MarlekApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Marlek Control"));
    setApplicationVersion(QStringLiteral(MARLEK_VERSION));
    setDesktopFileName(QStringLiteral("org.marlekcontrol.MarlekControl"));
}

void MarlekApplication::showError(const QString& text) {
    QMessageBox::critical(activeWindow(), applicationName(), text);
}

bool MarlekApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    }
    return false;
}
