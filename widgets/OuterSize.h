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

// Notices when the window manager's frame around a window appears or changes: a window manager may
// frame a window only after it was first shown, and an outer size set before then comes out too
// tall by the frame. Call from resize and move events; true once per change.
class FrameWatch {
public:
    bool changed(const QWidget& window) {
        const QSize extra = frameExtra(window);
        if (extra == known_)
            return false;
        previous_ = known_;
        known_ = extra;
        return true;
    }
    // The frame before the last change (none before the first).
    QSize previous() const { return previous_.isValid() ? previous_ : QSize(0, 0); }

private:
    QSize known_{-1, -1};
    QSize previous_{-1, -1};
};

// Keeps an outer height a window was given while the frame was unknown: once the frame is known,
// sets it again, unless the window's height was changed in between (by the user, for example).
class OuterHeightKeeper {
public:
    // `expectedFrame`: the frame to count on while the window has none yet, e.g. that of a window
    // the same window manager has framed already.
    void set(QWidget& window, int outerHeight, QSize expectedFrame = {0, 0}) {
        wanted_ = outerHeight;
        const QSize extra = frameExtra(window);
        const int frameHeight = extra.height() > 0 ? extra.height() : expectedFrame.height();
        clientHeightSet_ = outerHeight - frameHeight;
        window.resize(window.width(), clientHeightSet_);
    }
    // Call from the window's events: a frame can appear with no move or resize of the window,
    // noticed first when it is painted or activated.
    void adoptFrame(QWidget& window) {
        if (!frame_.changed(window) || wanted_ <= 0 || window.height() != clientHeightSet_)
            return;
        set(window, wanted_);
    }

private:
    FrameWatch frame_;
    int wanted_ = 0;
    int clientHeightSet_ = -1;
};
