#include "widgets/TextControls.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

class StatusTipSwallower final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::StatusTip || QObject::eventFilter(watched, event);
    }
};

} // namespace

QString withLfBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    return text;
}

// The document's own text, exactly as typed: toPlainText() would also turn no-break spaces into
// spaces and line separators into line breaks. Only the paragraph separators between the
// control's lines become CR LF.
std::u16string memoText(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    // Return makes a paragraph, Shift+Return a line inside one: both show as a new line.
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return toU16(text);
}

void setMemoText(QPlainTextEdit& memo, std::u16string_view text) {
    memo.setPlainText(withLfBreaks(toQString(text)));
}

void appendMemoText(QPlainTextEdit& memo, std::u16string_view text) {
    QTextCursor cursor(memo.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(withLfBreaks(toQString(text)));
}

void applyHint(QWidget& widget, const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    const QString tooltip = withLfBreaks(bar < 0 ? hint : hint.left(bar));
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

void keepStatusTipsHidden(QWidget& window) {
    window.installEventFilter(new StatusTipSwallower(&window));
}
