/*
 * Converts text between CR LF strings and Qt's text controls, and splits a control's hint into
 * tooltip and status tip.
 */
#include "app/TextControls.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// Qt's text controls break lines at LF; CR LF and a lone CR both become one LF.
QString withLfBreaks(std::u16string_view text) {
    QString converted = toQString(text);
    // Pairs go first: replacing lone CRs before them would turn one CR LF into two breaks.
    converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    converted.replace(QChar(u'\r'), QChar(u'\n'));
    return converted;
}

} // namespace

std::u16string memoText(const QPlainTextEdit& memo) {
    QString text = memo.toPlainText();
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return toU16(text);
}

void setMemoText(QPlainTextEdit& memo, std::u16string_view text) {
    memo.setPlainText(withLfBreaks(text));
}

void appendMemoText(QPlainTextEdit& memo, std::u16string_view text) {
    // A separate cursor appends at the end without replacing what the user has selected.
    QTextCursor cursor(memo.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(withLfBreaks(text));
}

void applyHint(QWidget& widget, const QString& hint) {
    // "Send|Sends the text" gives the tooltip "Send" and the status tip "Sends the text"; without
    // a bar, both get the whole hint.
    const qsizetype bar = hint.indexOf(u'|');
    QString tooltip = bar < 0 ? hint : hint.left(bar);
    tooltip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    widget.setToolTip(tooltip);
    widget.setStatusTip(bar < 0 ? tooltip : hint.mid(bar + 1));
}

void applyFormHints(QWidget& window) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const QVariant hint = control->property("hint");
        if (hint.isValid())
            applyHint(*control, hint.toString());
    }
}
