/*
 * Hands a paste to QPlainTextEdit only when it offers some format.
 */
#include "widgets/PasteSafePlainTextEdit.h"

#include <QMimeData>

void PasteSafePlainTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source && !source->formats().isEmpty())
        QPlainTextEdit::insertFromMimeData(source);
}
