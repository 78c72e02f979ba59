#pragma once

#include "app/MarlekApplication.h"

#include <QStringList>
#include <QtTest>

// The application for window tests: errors that end a handler are recorded, not shown.
class TestApplication : public MarlekApplication {
    Q_OBJECT
public:
    using MarlekApplication::MarlekApplication;
    void showError(const QString& text) override { errors.append(text); }

    static TestApplication& instance();
    QStringList errors;
};

// Takes everything waiting in the keyer's transmit buffer, one character per symbol.
QString drainTransmit();

// Runs `dialogAction` on the next modal dialog that opens, e.g. to accept or cancel it.
void onNextModalDialog(std::function<void(QDialog&)> dialogAction);

#define MARLEK_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv) {                                                              \
        TestApplication application(argc, argv);                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
