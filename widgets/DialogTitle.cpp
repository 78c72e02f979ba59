#include "widgets/DialogTitle.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace {

// The title bar's icon and its minimise, maximise and close buttons, with a margin.
constexpr int kTitleBarButtonsWidth = 140;

} // namespace

void makeRoomForTitle(QWidget& dialog) {
    QFont titleFont = dialog.font();
    titleFont.setBold(true); // window managers commonly draw titles in bold
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle());
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), titleWidth + kTitleBarButtonsWidth));
}
