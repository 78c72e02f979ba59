#include "practice/CountSpinBox.h"

#include "practice/CountText.h"

#include <QLineEdit>

#include <climits>

CountSpinBox::CountSpinBox(QWidget* parent) : QSpinBox(parent) { setRange(INT_MIN, INT_MAX); }

QValidator::State CountSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }

void CountSpinBox::fixup(QString&) const {}

int CountSpinBox::valueFromText(const QString& text) const {
    return practice::readCount(text.toStdU16String());
}

// The spin box rewrites its field from the value after every edit; the user's own text stays
// while it still reads as that value.
QString CountSpinBox::textFromValue(int value) const {
    const QString typed = lineEdit()->text();
    if (valueFromText(typed) == value)
        return typed;
    return QSpinBox::textFromValue(value);
}
