// The lesson sessions of the "Session" menu and the delimiter of the "Settings" menu.
#include "app/TextControls.h"
#include "app/Unit1.h"
#include "practice/LessonSessions.h"
#include "ui_Unit1.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {

constexpr int kDelimiterMaxLength = 255;

// The input box: the current delimiter offered selected; cancelling keeps it.
QString askDelimiter(QWidget* parent, const QString& current) {
    QInputDialog box(parent);
    box.setWindowTitle(QStringLiteral("select delimiter"));
    box.setLabelText(QStringLiteral("Enter:"));
    box.setTextValue(current);
    // The dialog offers no accessor for its line edit, so it is looked up among the children; the
    // text is set before this so that selectAll covers it.
    if (auto* field = box.findChild<QLineEdit*>()) {
        field->setMaxLength(kDelimiterMaxLength);
        field->selectAll();
    }
    return box.exec() == QDialog::Accepted ? box.textValue() : current;
}

} // namespace

void TForm1::ClearSetSessionChecked() {
    for (QAction* item : ui->Session1->actions())
        item->setChecked(false);
}

void TForm1::SetSessionClick(std::size_t session) {
    // Sessions count from 1, the table and the menu from 0, so session 11 is entry 10 in each; the
    // menu's order must match the table's.
    const practice::LessonSession& lesson = practice::lessonSessions().at(session - 1);
    ClearSetSessionChecked();
    ui->Session1->actions().at(static_cast<qsizetype>(session - 1))->setChecked(true);
    ui->EditSym->setText(toQString(lesson.learnt));
    ui->EditSym2->setText(toQString(lesson.added));
}

void TForm1::Delimiter1Click() {
    // Turning off resets the caption but leaves Delimiter as it is, so the next turn-on offers
    // that text again.
    if (ui->Delimiter1->isChecked()) {
        ui->Delimiter1->setChecked(false);
        ui->Delimiter1->setText(QStringLiteral("Delimiter"));
        return;
    }
    // A cancelled box returns the old text, and the item is still checked with it.
    Delimiter = askDelimiter(this, Delimiter);
    ui->Delimiter1->setChecked(true);
    ui->Delimiter1->setText(QStringLiteral("Delimiter = ") + Delimiter);
}
