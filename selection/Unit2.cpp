#include "selection/Unit2.h"

#include "practice/CountText.h"
#include "practice/RandomDraw.h"
#include "selection/WordFile.h"
#include "selection/WordList.h"
#include "ui_Unit2.h"
#include "widgets/DialogTitle.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OuterSize.h"
#include "widgets/TextControls.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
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

    // Tighter menu titles: at the window's minimum width all five menus fit in the bar, none
    // behind its overflow mark.
    ui->MainMenu1->setStyleSheet(
        QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: 2px 2px; }"));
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

// The store's text for a word list's bytes: its lines, each ended by the control's own break.
// Runs on the reading thread.
QString storeTextOf(std::string bytes) {
    std::u16string text = selection::decodeWordList(bytes);
    std::string().swap(bytes); // held no longer than needed: the peak stays a few times the file
    const std::vector<std::u16string_view> lines = selection::splitStoreLines(text);
    qsizetype size = 0;
    for (std::u16string_view line : lines)
        size += static_cast<qsizetype>(line.size()) + 1;
    QString store;
    store.reserve(size);
    for (std::u16string_view line : lines) {
        store.append(QStringView(line.data(), static_cast<qsizetype>(line.size())));
        store.append(u'\n');
    }
    return store;
}

// Lines handed to the store per turn of the event loop: small enough that the window keeps
// answering while a long list fills it.
constexpr qsizetype kLinesPerTurn = 8000;

} // namespace

void TFormSelection::loadWordList(const QString& path) {
    struct Outcome {
        selection::ReadProgress progress;
        std::optional<QString> text;
        std::exception_ptr error;
    };
    const auto outcome = std::make_shared<Outcome>();
    const std::string name = QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
    std::unique_ptr<QThread> reader(QThread::create([outcome, name] {
        try {
            if (std::optional<std::string> bytes = selection::readWordFile(name, outcome->progress))
                outcome->text = storeTextOf(std::move(*bytes));
        } catch (...) {
            outcome->error = std::current_exception();
        }
    }));

    QProgressDialog progress(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Cancel"), 0, 1000, this);
    progress.setWindowTitle(QStringLiteral("Read words from file"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    connect(&progress, &QProgressDialog::canceled, this,
            [outcome] { outcome->progress.cancelled = true; });
    QEventLoop waiting;
    connect(reader.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    QTimer shown;
    connect(&shown, &QTimer::timeout, this, [&] {
        const std::int64_t total = outcome->progress.total;
        if (total > 0)
            progress.setValue(static_cast<int>(500 * outcome->progress.done / total));
    });
    shown.start(50);
    reader->start();
    waiting.exec();
    reader->wait();
    shown.stop();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if (!outcome->text || progress.wasCanceled())
        return;
    fillStore(*outcome->text, progress);
}

// Puts `text` into the store a few thousand lines per turn of the event loop; a cancel puts the
// store back as it was.
void TFormSelection::fillStore(const QString& text, QProgressDialog& progress) {
    QPlainTextEdit& store = *ui->MemoWords;
    const QString before = store.toPlainText();
    QTextDocument& document = *store.document();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor end(&document);
    qsizetype from = 0;
    while (from < text.size() && !progress.wasCanceled()) {
        qsizetype to = from;
        for (qsizetype lines = 0; lines < kLinesPerTurn && to < text.size(); ++lines)
            to = text.indexOf(u'\n', to) + 1;
        // The last line's break adds no empty line to the store.
        const qsizetype length = (to == text.size() ? to - 1 : to) - from;
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(from, length));
        from = to;
        progress.setValue(500 + static_cast<int>(500 * from / text.size()));
        QCoreApplication::processEvents();
    }
    if (progress.wasCanceled())
        store.setPlainText(before);
    document.setUndoRedoEnabled(true);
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
