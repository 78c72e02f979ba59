#include "selection/Unit2.h"

#include "ui_Unit2.h"

TFormSelection::TFormSelection(TForm1* form1, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TFormSelection>()), form1_(form1) {
    ui->setupUi(this);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
}

TFormSelection::~TFormSelection() = default;

void TFormSelection::fillList(const QString& /*text*/) {}
