#pragma once

#include "widgets/GuardedApplication.h"

#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

#include <type_traits>

// The application for window tests: errors that end a handler are recorded, not shown.
class TestApplication : public GuardedApplication {
    Q_OBJECT
public:
    using GuardedApplication::GuardedApplication;
    void showError(const QString& text) override { errors.append(text); }

    static TestApplication& instance();
    QStringList errors;
};

// Takes everything waiting in the keyer's transmit buffer, one character per symbol.
QString drainTransmit();

// Runs `dialogAction` on the next modal dialog that opens, e.g. to accept or cancel it.
void onNextModalDialog(std::function<void(QDialog&)> dialogAction);

// A window's control found by its object name, as the window's form names it. Tests drive the
// controls as a user does; the form itself stays private to its window.
template <class Control> Control* formControl(const QObject& window, const char* name) {
    auto* control = window.findChild<Control*>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// formControl with the type the form gives the control: FORM_CONTROL(window, TForm1, Memo1).
#define FORM_CONTROL(window, Form, name)                                                           \
    formControl<std::remove_pointer_t<decltype(Ui::Form::name)>>(window, #name)

#define MARLEK_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv) {                                                              \
        /* Settings, statistics and logs go to a scratch folder, never the user's. */              \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        TestApplication application(argc, argv);                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
