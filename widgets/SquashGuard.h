#pragma once

class QWidget;

// Hides the controls inside `box` while the box is too short to show them whole, and shows them
// again once it is tall enough: a squashed button would show as a grey line without its label.
void hideContentsWhileSquashed(QWidget& box);
