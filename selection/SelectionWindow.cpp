#include "selection/SelectionWindow.h"

#include "practice/CountText.h"
#include "practice/RandomDraw.h"
#include "selection/WordFile.h"
#include "selection/WordList.h"
#include "selection/WordListLoad.h"
#include "ui_SelectionWindow.h"
#include "widgets/BackgroundJob.h"
#include "widgets/DialogTitle.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OuterSize.h"
#include "widgets/TextControls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr auto kDefaultWordFile = "CW-Woerterbuch.txt";

// A name typed without a suffix means a text file, unless a file of exactly that name exists:
// word lists such as a system dictionary often have no suffix.
QString withTextSuffixIfMissing(const QString& chosen) {
    const QFileInfo info(chosen);
    if (info.exists() || info.fileName().contains(u'.'))
        return chosen;
    return chosen + QStringLiteral(".txt");
}

// Tighter menu titles: at the window's minimum width all five menus fit in the bar, none behind
// its overflow mark. A style rather than a style sheet: a sheet brings the whole style sheet
// machinery into the program at start-up, about 0.4 MB, for two lengths.
class TightMenuBarStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        return metric == PM_MenuBarItemSpacing ? 0
                                               : QProxyStyle::pixelMetric(metric, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        if (type == CT_MenuBarItem)
            return contents + QSize(2 * kItemPadding, 2 * kItemPadding);
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }

private:
    static constexpr int kItemPadding = 2;
};

// Whether the window manager has framed the window. While it reparents the window, the frame is
// for a moment smaller than the window: that counts as no frame yet.
bool isFramed(const QWidget& window) {
    const QSize extra = frameExtra(window);
    return extra.height() > 0 && extra.width() >= 0;
}

} // namespace

TFormSelection::TFormSelection(selection::PracticeFields& fields, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TFormSelection>()), fields_(fields) {
    ui->setupUi(this);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    applyFormHints(*this);
    // The window's status bar shows no text, long hints included.
    keepStatusTipsHidden(*this);
    QPalette listColours = ui->CheckListBox1->palette();
    listColours.setColor(QPalette::Base, listColours.color(QPalette::Button));
    ui->CheckListBox1->setPalette(listColours);
    for (int row = 0; row < ui->CheckListBox1->count(); ++row)
        ui->CheckListBox1->item(row)->setSizeHint(QSize(0, kItemHeight));

    auto* tightMenus = new TightMenuBarStyle;
    tightMenus->setParent(this);
    ui->MainMenu1->setStyle(tightMenus);
    connectHandlers();
}

TFormSelection::~TFormSelection() = default;

void TFormSelection::connectHandlers() {
    const auto on = [this](QAction* item, void (TFormSelection::*handler)()) {
        connectHandler(item, &QAction::triggered, this, handler);
    };
    on(ui->Readlistofwords1, &TFormSelection::Readlistofwords1Click);
    on(ui->Close1, &TFormSelection::Close1Click);
    on(ui->N11, &TFormSelection::N11Click);
    on(ui->N21, &TFormSelection::N21Click);
    on(ui->Character1, &TFormSelection::Character1Click);
    on(ui->Number1, &TFormSelection::Number1Click);
    on(ui->Special1, &TFormSelection::Special1Click);
    on(ui->All1, &TFormSelection::All1Click);
    on(ui->Characters1, &TFormSelection::Characters1Click);
    on(ui->Numbers1, &TFormSelection::Numbers1Click);
    on(ui->Special2, &TFormSelection::Special2Click);
    on(ui->All2, &TFormSelection::All2Click);
    on(ui->Characters2, &TFormSelection::Characters2Click);
    on(ui->Numbers2, &TFormSelection::Numbers2Click);
    on(ui->Special3, &TFormSelection::Special3Click);
    on(ui->All3, &TFormSelection::All3Click);
    connectHandler(ui->Button1, &QPushButton::clicked, this, &TFormSelection::Button1Click);
    connectHandler(ui->Button2, &QPushButton::clicked, this, &TFormSelection::Button2Click);
    connectHandler(ui->Button3, &QPushButton::clicked, this, &TFormSelection::Button3Click);
    connectHandler(ui->Button4, &QPushButton::clicked, this, &TFormSelection::Button4Click);
}

// Made on first use: a file dialog is costly to build, and most sessions never open one.
QFileDialog* TFormSelection::OpenDialog1() {
    if (openDialog_)
        return openDialog_;
    openDialog_ = new QFileDialog(this);
    openDialog_->setWindowTitle(QStringLiteral("Read words from file"));
    // A typed name that does not exist is accepted; opening it then reports why it failed.
    openDialog_->setFileMode(QFileDialog::AnyFile);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    // No default suffix: the dialog would add it to a name that exists as typed. The window adds
    // it only where the typed name does not exist.
    // "*" rather than "*.*": word lists often have names without a dot.
    openDialog_->setNameFilters(
        {QStringLiteral("Text-Datei (*.txt)"), QStringLiteral("Alle Dateien (*)")});
    openDialog_->selectNameFilter(openDialog_->nameFilters().constFirst());
    return openDialog_;
}

void TFormSelection::fillList(const QString& text) {
    QListWidget& list = *ui->CheckListBox1;
    list.setUpdatesEnabled(false);
    list.clear();
    for (QChar character : text) {
        auto* item = new QListWidgetItem(QString(character), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, kItemHeight));
    }
    list.setUpdatesEnabled(true);
    fillHeight_.set(*this,
                    selection::fillOuterHeight(static_cast<std::size_t>(text.size()), rowHeight()),
                    expectedFrame_);
}

void TFormSelection::openBeside(const QWidget& field, const QString& text) {
    // Until the window manager frames this window, count on the frame it gave the field's.
    expectedFrame_ = frameExtra(*field.window());
    // Placed with room for the height the fill will give it: a window manager shrinks a window
    // that would reach past the screen.
    if (!isVisible())
        placeBeside(field,
                    selection::fillOuterHeight(static_cast<std::size_t>(text.size()), rowHeight()));
    show();
    raise();
    fillList(text);
}

// Right of the field, its top level with the field's, inside the screen's free area; on the
// field's left where the right has no room.
void TFormSelection::placeBeside(const QWidget& field, int outerHeight) {
    const QRect anchor(field.mapToGlobal(QPoint(0, 0)), field.size());
    const QScreen* screen = field.screen();
    const QRect free = screen ? screen->availableGeometry() : anchor;
    QSize outer(frameGeometry().width(), outerHeight);
    if (frameExtra(*this).isEmpty())
        outer.rwidth() += expectedFrame_.width();
    constexpr int kGap = 8;
    int x = anchor.right() + 1 + kGap;
    if (x + outer.width() > free.right() + 1)
        x = anchor.left() - kGap - outer.width();
    x = std::clamp(x, free.left(), std::max(free.left(), free.right() + 1 - outer.width()));
    const int y = std::clamp(anchor.top(), free.top(),
                             std::max(free.top(), free.bottom() + 1 - outer.height()));
    move(x, y);
}

std::u16string TFormSelection::selectedSet() const {
    std::u16string set;
    const QListWidget& list = *ui->CheckListBox1;
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->checkState() == Qt::Checked)
            set += toU16(list.item(row)->text());
    return set;
}

int TFormSelection::rowHeight() const {
    const QListWidget& list = *ui->CheckListBox1;
    return list.count() > 0 ? list.sizeHintForRow(0) : kItemHeight;
}

// The list is read and decoded on a thread of its own and builds a new document a piece at a time;
// it replaces the store only once complete, so a cancel or an error leaves the store as it was. A
// list chosen while another loads takes its place: the other stops and leaves the store alone.
void TFormSelection::loadWordList(const QString& path) {
    if (runningLoad_)
        runningLoad_->cancel();
    const std::uint64_t thisLoad = ++loadsStarted_;
    BackgroundJob job(this,
                      {QStringLiteral("Read words from file"),
                       QStringLiteral("Reading %1").arg(QFileInfo(path).fileName())},
                      loadProgressDelayMs_);
    runningLoad_ = &job;
    const auto forgetJob = qScopeGuard([this, &job] {
        if (runningLoad_ == &job)
            runningLoad_ = nullptr;
    });

    auto document = std::make_unique<QTextDocument>();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setUndoRedoEnabled(false);
    QTextCursor end(document.get());
    end.beginEditBlock(); // no layout while the pieces arrive
    bool first = true;
    selection::WordListLoad load;
    const std::string name = QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
    job.run(
        [&](JobProgress& progress) {
            load.read(name, [&] {
                progress.onWindowThread([&] {
                    while (const std::optional<QString> piece = load.take()) {
                        if (!first)
                            end.insertBlock();
                        end.insertText(*piece);
                        first = false;
                    }
                    progress.report(load.share());
                });
            });
            return load.complete();
        },
        [&load] { load.cancel(); });
    end.endEditBlock();
    if (load.complete() && thisLoad == loadsStarted_)
        replaceStore(std::move(document));
}

void TFormSelection::replaceStore(std::unique_ptr<QTextDocument> document) {
    QPlainTextEdit& store = *ui->MemoWords;
    // The control deletes a document of its own when it takes another; one of ours goes here.
    const QPointer<QTextDocument> previous = store.document();
    document->setDefaultFont(previous->defaultFont());
    document->setUndoRedoEnabled(true);
    document->setParent(&store);
    store.setDocument(document.release());
    if (previous && previous->parent() == &store)
        delete previous;
}

void TFormSelection::setTicks(selection::TickClass tickClass, bool ticked) {
    QListWidget& list = *ui->CheckListBox1;
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem& item = *list.item(row);
        const QString text = item.text();
        if (!text.isEmpty() && selection::inTickClass(tickClass, text.front().unicode()))
            item.setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormSelection::FormResize() {
    // Outer sizes count the frame the window manager gave the window or, until it has framed it,
    // the frame it is expected to get, as the fill counts it: a minimum reached without the frame
    // would come out taller by the frame once it appears.
    const QSize frame = isFramed(*this) ? frameExtra(*this) : expectedFrame_;
    if (height() + frame.height() < selection::kMinimumOuterHeight)
        resize(width(), selection::kMinimumOuterHeight - frame.height());
    if (width() + frame.width() < selection::kMinimumOuterWidth)
        resize(selection::kMinimumOuterWidth - frame.width(), height());
}

void TFormSelection::Close1Click() { close(); }

void TFormSelection::Readlistofwords1Click() {
    if (wordFileName_.isEmpty())
        wordFileName_ = QString::fromLatin1(kDefaultWordFile);
    OpenDialog1()->selectFile(wordFileName_);
    if (OpenDialog1()->exec() != QDialog::Accepted || OpenDialog1()->selectedFiles().isEmpty())
        return;
    wordFileName_ = withTextSuffixIfMissing(OpenDialog1()->selectedFiles().constFirst());
    loadWordList(wordFileName_);
}

void TFormSelection::N11Click() { fillList(fields_.characterSet(1)); }
void TFormSelection::N21Click() { fillList(fields_.characterSet(2)); }
void TFormSelection::Character1Click() { fillList(toQString(selection::kCharacterClass)); }
void TFormSelection::Number1Click() { fillList(toQString(selection::kNumberClass)); }
void TFormSelection::Special1Click() { fillList(toQString(selection::kSpecialClass)); }
void TFormSelection::All1Click() { fillList(toQString(selection::kAllClass)); }
void TFormSelection::Characters1Click() { setTicks(selection::TickClass::Characters, true); }
void TFormSelection::Numbers1Click() { setTicks(selection::TickClass::Numbers, true); }
void TFormSelection::Special2Click() { setTicks(selection::TickClass::Special, true); }
void TFormSelection::All2Click() { setTicks(selection::TickClass::All, true); }
void TFormSelection::Characters2Click() { setTicks(selection::TickClass::Characters, false); }
void TFormSelection::Numbers2Click() { setTicks(selection::TickClass::Numbers, false); }
void TFormSelection::Special3Click() { setTicks(selection::TickClass::Special, false); }
void TFormSelection::All3Click() { setTicks(selection::TickClass::All, false); }

void TFormSelection::Button1Click() { fields_.setCharacterSet(1, toQString(selectedSet())); }
void TFormSelection::Button2Click() { fields_.setCharacterSet(2, toQString(selectedSet())); }
void TFormSelection::Button3Click() { fields_.setFreeText(selectedSet()); }

void TFormSelection::Button4Click() {
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("Input count of words"));
    input.setLabelText(QStringLiteral("Enter"));
    input.setTextValue(QStringLiteral("10"));
    if (auto* label = input.findChild<QLabel*>())
        fitTitle(input, *label);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString answer = input.textValue();
    if (selection::asksForNoWords(toU16(answer)))
        return;
    const std::optional<std::int32_t> count = practice::parseWholeNumber(toU16(answer));
    if (!count)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(answer).toStdString());
    const std::u16string set = selectedSet();
    const std::u16string store = memoText(*ui->MemoWords);
    const std::vector<std::u16string_view> lines = selection::splitStoreLines(store);
    practice::RandomDraw draw = practice::RandomDraw::seededFromClock();
    fields_.setFreeText(selection::drawWords(lines, set, *count, fields_.groupSeparator(), draw));
}

bool TFormSelection::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint:
    case QEvent::WindowActivate:
        if (isFramed(*this))
            fillHeight_.adoptFrame(*this);
        break;
    default:
        break;
    }
    return handled;
}

void TFormSelection::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    runGuarded([this] { FormResize(); });
}
