#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class TFormSelection;
}
class TForm1;

// The selection window: picks characters one by one for fields 1, 2 and 3.
class TFormSelection : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormSelection(TForm1* form1, QWidget* parent = nullptr);
    ~TFormSelection() override;

    // Fills the list with one unchecked item per character of `text` and fits the height.
    void fillList(const QString& text);

    const std::unique_ptr<Ui::TFormSelection> ui;

private:
    TForm1* form1_;
};
