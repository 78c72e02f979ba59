#pragma once

#include <QString>

#include <string>

class QPlainTextEdit;
class QWidget;

// Plain values and controls meet here: the program's rules work on UTF-16 strings whose lines are
// joined by CR LF, the controls hold QStrings whose lines are joined by LF.

inline std::u16string toU16(const QString& text) { return text.toStdU16String(); }
inline QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt's text controls break lines at LF: CR LF and a lone CR each become one LF.
QString withLfBreaks(QString text);

// The text of a multi-line field, its lines joined by CR LF.
std::u16string memoText(const QPlainTextEdit& memo);
// Replaces the text of a multi-line field by a text whose lines end with CR LF, LF or CR.
void setMemoText(QPlainTextEdit& memo, std::u16string_view text);
// Appends text at the end of a multi-line field, line breaks as in setMemoText.
void appendMemoText(QPlainTextEdit& memo, std::u16string_view text);

// Applies a hint "tooltip|long hint": the tooltip shows, the long hint is kept as status tip.
void applyHint(QWidget& widget, const QString& hint);
// Applies the hints that a window's form gives its controls in their property "hint".
void applyFormHints(QWidget& window);
// Keeps long hints out of the window's status bar, which belongs to the program's own reports.
void keepStatusTipsHidden(QWidget& window);
