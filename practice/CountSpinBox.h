#pragma once

#include <QSpinBox>

// A count field that keeps whatever the user typed: any text is accepted and reads as its whole
// number, or 0 when it is none. A plain spin box would put its previous value back when an
// emptied field loses focus, and send that count instead of the one the field showed.
class CountSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit CountSpinBox(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};
