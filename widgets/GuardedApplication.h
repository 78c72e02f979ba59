#pragma once

#include <QApplication>

// An application whose event handlers may end with an error: the error is shown with its text
// and the program carries on with the next event.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;

    // Shows an error that ended a handler. Tests override it to record instead of blocking.
    virtual void showError(const QString& text);

    // A safety net for errors that escape a handler's own guard.
    bool notify(QObject* receiver, QEvent* event) override;
};
