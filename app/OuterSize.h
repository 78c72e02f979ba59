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
