#pragma once

#include "app/MainWindow.h"
#include "tests/support/TestApplication.h"
#include "ui_MainWindow.h"

#include <QInputDialog>

// Turns the delimiter on with `text` through its menu item and input box, as a user does.
inline void turnDelimiterOn(TForm1& form, const QString& text) {
    QAction* item = FORM_CONTROL(form, TForm1, Delimiter1);
    if (item->isChecked())
        item->trigger();
    onNextModalDialog([text](QDialog& dialog) {
        qobject_cast<QInputDialog*>(&dialog)->setTextValue(text);
        dialog.accept();
    });
    item->trigger();
}
