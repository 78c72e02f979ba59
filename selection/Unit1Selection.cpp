// The main window's side of character selection: right-clicking field 1 or 2.
#include "app/Unit1.h"
#include "selection/Unit2.h"

#include <QLineEdit>

void TForm1::PopupMenu1Popup(QLineEdit* field) {
    if (!selection_)
        return;
    selection_->show();
    selection_->raise();
    selection_->fillList(field->text());
}
