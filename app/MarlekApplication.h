#pragma once

#include <QApplication>

// The application object. Like a classic desktop toolkit's application, it has one default error
// handler: an error raised inside an event handler is shown with its text and the program carries
// on with the next event.
class MarlekApplication : public QApplication {
    Q_OBJECT
public:
    MarlekApplication(int& argc, char** argv);

    // Shows an error that ended a handler. Tests override it to record instead of blocking.
    virtual void showError(const QString& text);

    // A safety net for errors that escape a handler's own guard.
    bool notify(QObject* receiver, QEvent* event) override;
};
