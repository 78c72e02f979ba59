#pragma once

#include "selection/PracticeFields.h"
#include "selection/WordPractice.h"
#include "widgets/OuterSize.h"

#include <QMainWindow>

class QTextDocument;

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class TFormSelection;
}
class QFileDialog;
class BackgroundJob;

// The selection window: picks characters one by one for the main window's fields 1, 2 and 3,
// and draws practice words made of them from its word store.
class TFormSelection : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormSelection(selection::PracticeFields& fields, QWidget* parent = nullptr);
    ~TFormSelection() override;

    // Fills the list with one unchecked item per character of `text` and fits the height.
    void fillList(const QString& text);
    // Opens the window for the field the user right-clicked: placed beside `field` when it was
    // closed (left where the user put it when already open), shown, raised, and filled with `text`.
    void openBeside(const QWidget& field, const QString& text);
    // The checked characters in list order.
    std::u16string selectedSet() const;
    // Replaces the word store by the lines of the file at `path`, read and decoded on another
    // thread behind a progress dialog whose cancel leaves the store as it was. Throws when the file
    // cannot be read or is no word list (not a regular file, over 64 MB), leaving the store. A
    // load started while another runs cancels that one: the last list chosen is the one kept.
    void loadWordList(const QString& path);
    // How long a load runs before its progress dialog shows (tests show it at once to cancel it).
    void setLoadProgressDelay(int milliseconds) { loadProgressDelayMs_ = milliseconds; }
    // Rows of the list are this high, as the list's design gives them.
    static constexpr int kItemHeight = 13;

    // The word-list dialog, owned by the window; tests drive it as the user would.
    QFileDialog* OpenDialog1();

    void FormResize();
    void Close1Click();
    void Readlistofwords1Click();
    void N11Click();
    void N21Click();
    void Character1Click();
    void Number1Click();
    void Special1Click();
    void All1Click();
    void Characters1Click();
    void Numbers1Click();
    void Special2Click();
    void All2Click();
    void Characters2Click();
    void Numbers2Click();
    void Special3Click();
    void All3Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectHandlers();
    void setTicks(selection::TickClass tickClass, bool ticked);
    int rowHeight() const;
    void placeBeside(const QWidget& field, int outerHeight);
    void replaceStore(std::unique_ptr<QTextDocument> document);

    const std::unique_ptr<Ui::TFormSelection> ui;
    selection::PracticeFields& fields_;
    // The dialog's file name: the last one chosen, offered again next time.
    QString wordFileName_;
    int loadProgressDelayMs_ = 400;
    // The load under way, and how many were started: a load that is no longer the last one started
    // leaves the store alone.
    BackgroundJob* runningLoad_ = nullptr;
    std::uint64_t loadsStarted_ = 0;
    // The fill's height, set again once the window manager's frame is known.
    OuterHeightKeeper fillHeight_;
    QSize expectedFrame_{0, 0};
    QFileDialog* openDialog_ = nullptr;
};
