#pragma once

#include <QSize>
#include <QWidget>

// Window sizes here are outer sizes, frame included, as the window manager draws it.

// What the frame adds to the client size (nothing until a frame is known).
inline QSize frameExtra(const QWidget& window) {
    return window.frameGeometry().size() - window.geometry().size();
}

inline void setOuterHeight(QWidget& window, int height) {
    window.resize(window.width(), height - frameExtra(window).height());
}

inline void setOuterWidth(QWidget& window, int width) {
    window.resize(width - frameExtra(window).width(), window.height());
}

// Grows a window that was made smaller than `minimum` back to it, side by side.
inline void keepOuterMinimum(QWidget& window, QSize minimum) {
    if (window.frameGeometry().height() < minimum.height())
        setOuterHeight(window, minimum.height());
    if (window.frameGeometry().width() < minimum.width())
        setOuterWidth(window, minimum.width());
}
