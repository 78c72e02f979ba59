#pragma once

class QWidget;

// Widens a small dialog so that the window manager has room for its whole title beside the
// title bar's buttons; Qt sizes a dialog by its contents alone.
void makeRoomForTitle(QWidget& dialog);
