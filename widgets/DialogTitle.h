#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QWidget>

// The width a title bar needs to show `window`'s title in full: the title in the bold face window
// managers commonly draw titles in, plus room for an icon and three buttons of about the bar's
// height each.
inline int titleBarWidth(const QWidget& window) {
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int barHeight = metrics.height() + 8;
    return metrics.horizontalAdvance(window.windowTitle()) + 4 * barHeight + 16;
}

// Widens a dialog sized by its contents so that the window manager does not clip its title.
// Dialogs whose layout fixes their size (input dialogs among them) ignore a minimum width of their
// own, so the width is given to `content`, a control that spans the dialog.
inline void fitTitle(QWidget& dialog, QWidget& content) {
    const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
    content.setMinimumWidth(
        qMax(content.minimumWidth(), titleBarWidth(dialog) - margins.left() - margins.right()));
}
