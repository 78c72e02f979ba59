#include "selection/SelectionWindow.h"

#include "practice/CountText.h"
#include "practice/RandomDraw.h"
#include "selection/WordFile.h"
#include "selection/WordList.h"
#include "ui_SelectionWindow.h"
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
#include <QProgressDialog>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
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

namespace {

// Store lines per block of the store control. The control keeps about 130 bytes of bookkeeping
// per block, twenty times a short word, so a block holds many lines parted by U+2028, which the
// control shows as a line break like any other and the store reads as one.
constexpr int kLinesPerBlock = 256;
// Keeps the layout of the one block in view cheap when the lines are long.
constexpr qsizetype kCharactersPerBlock = 16384;
// Bytes of the file decoded at a time on the reading thread, and the decoded pieces that may wait
// for the window: the decoded text is never held whole beside the store's own copy.
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr std::size_t kWaitingPieces = 2;

// The store text of one piece of lines: blocks parted by LF, the lines inside a block by U+2028.
QString storePiece(const std::vector<std::u16string_view>& lines) {
    qsizetype size = 0;
    for (std::u16string_view line : lines)
        size += static_cast<qsizetype>(line.size()) + 1;
    QString piece;
    piece.reserve(size);
    int linesInBlock = 0;
    qsizetype blockStart = 0;
    for (std::u16string_view line : lines) {
        if (linesInBlock == kLinesPerBlock || piece.size() - blockStart >= kCharactersPerBlock) {
            piece.append(u'\n');
            blockStart = piece.size();
            linesInBlock = 0;
        } else if (linesInBlock > 0) {
            piece.append(QChar(QChar::LineSeparator));
        }
        piece.append(QStringView(line.data(), static_cast<qsizetype>(line.size())));
        ++linesInBlock;
    }
    return piece;
}

// A word list on its way from the reading thread to the store.
class StoreLoad {
public:
    selection::ReadProgress progress;
    std::atomic<std::int64_t> decoded{0};
    std::exception_ptr error;

    // Runs on the reading thread.
    void read(const std::string& name) {
        try {
            if (const std::optional<std::string> bytes = selection::readWordFile(name, progress))
                selection::forEachStorePiece(*bytes, kPieceBytes,
                                             [this](const auto& lines, std::size_t taken) {
                                                 decoded = static_cast<std::int64_t>(taken);
                                                 return push(storePiece(lines));
                                             });
            std::lock_guard lock(mutex_);
            complete_ = !progress.cancelled;
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        arrived_.notify_one();
    }

    void cancel() {
        std::lock_guard lock(mutex_);
        progress.cancelled = true;
        roomLeft_.notify_one();
    }

    // The next piece, or nothing when none came within `wait`.
    std::optional<QString> pop(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, wait, [this] { return !pieces_.empty() || closed_; });
        if (pieces_.empty())
            return std::nullopt;
        std::optional<QString> piece(std::move(pieces_.front()));
        pieces_.pop_front();
        roomLeft_.notify_one();
        return piece;
    }

    // Every piece has been taken; complete() says whether they are the whole list.
    bool drained() {
        std::lock_guard lock(mutex_);
        return closed_ && pieces_.empty();
    }
    bool complete() {
        std::lock_guard lock(mutex_);
        return complete_;
    }

    // Of 1000: the first half for reading the file, the second for decoding it.
    int share() const {
        const std::int64_t total = progress.total;
        return total > 0 ? static_cast<int>(500 * (progress.done + decoded) / total) : 0;
    }

private:
    bool push(QString piece) {
        std::unique_lock lock(mutex_);
        roomLeft_.wait(lock,
                       [this] { return pieces_.size() < kWaitingPieces || progress.cancelled; });
        if (progress.cancelled)
            return false;
        pieces_.push_back(std::move(piece));
        arrived_.notify_one();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable roomLeft_;
    std::deque<QString> pieces_;
    bool closed_ = false;
    bool complete_ = false;
};

} // namespace

// The list is read and decoded on a thread of its own and builds a new document a piece per turn
// of the event loop; it replaces the store only once complete, so a cancel or an error leaves the
// store as it was.
void TFormSelection::loadWordList(const QString& path) {
    const auto load = std::make_shared<StoreLoad>();
    const std::string name = QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
    std::unique_ptr<QThread> reader(QThread::create([load, name] { load->read(name); }));

    QProgressDialog progress(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Cancel"), 0, 1000, this);
    progress.setWindowTitle(QStringLiteral("Read words from file"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(loadProgressDelayMs_);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    connect(&progress, &QProgressDialog::canceled, this, [load] { load->cancel(); });
    reader->start();

    auto document = std::make_unique<QTextDocument>();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setUndoRedoEnabled(false);
    QTextCursor end(document.get());
    end.beginEditBlock(); // no layout while the pieces arrive
    bool first = true;
    while (!progress.wasCanceled() && !load->drained()) {
        if (const std::optional<QString> piece = load->pop(std::chrono::milliseconds(20))) {
            if (!first)
                end.insertBlock();
            end.insertText(*piece);
            first = false;
        }
        progress.setValue(load->share());
        QCoreApplication::processEvents();
    }
    end.endEditBlock();
    load->cancel(); // a reader still waiting to hand over a piece stops
    reader->wait();
    if (load->error)
        std::rethrow_exception(load->error);
    if (!progress.wasCanceled() && load->complete())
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
    keepOuterMinimum(*this, {selection::kMinimumOuterWidth, selection::kMinimumOuterHeight});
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
