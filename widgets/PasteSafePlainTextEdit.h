#pragma once

#include <QPlainTextEdit>

// The program's multi-line text boxes. Qt 6.4 reads the first format of whatever is pasted
// without checking that there is one, so Ctrl+V, Shift+Insert or a middle click with an empty
// clipboard or selection would crash; here such a paste does nothing, as in a line edit.
class PasteSafePlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};
