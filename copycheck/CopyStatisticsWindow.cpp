/*
 * Shows a learner's stored checks, of copying and of sending, as tables, charts and lists, and
 * lets single checks be removed and all of a kind be exported as CSV. The data comes through a
 * StatisticsReader. Showing the window calls reload(), which fills the character page at once and
 * marks the other pages stale; fillPageShown() then reads and draws a stale page when its tab is
 * the current one. A removal goes through the reader by the check's id and ends in another
 * reload(), so that tables, charts and numbering agree again. The sending page's controls are
 * built on first use, and both kinds of check share the helpers for tables, charts, confirmation
 * and export.
 */
#include "copycheck/CopyStatisticsWindow.h"

#include "copycheck/CopyAlignment.h"
#include "copycheck/CopyProgress.h"
#include "widgets/BackgroundJob.h"
#include "widgets/ProgramSettings.h"

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <memory>

using namespace copycheck;

namespace copycheck {

// The checks, oldest first, as the list shows them.
class CheckListModel : public QAbstractTableModel {
public:
    // The order is that of the names in headerData(); a new column needs its place in both, and a
    // case in data().
    enum Column { kNumber, kTime, kFrom, kScore, kNote, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // The whole list is replaced within a model reset, so views drop their old indexes and
    // selection instead of pointing at rows that have moved. References handed out by check() end
    // here.
    void setChecks(std::vector<CheckSummary> checks) {
        beginResetModel();
        checks_ = std::move(checks);
        endResetModel();
    }
    // The row must be one of the list's, as at() throws otherwise. The row is a position and not
    // the check's id, which is a field of the summary.
    const CheckSummary& check(int row) const { return checks_.at(std::size_t(row)); }

    // Zero rows below a valid parent: the model is a flat table, and a cell has no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(checks_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kColumnCount;
    }
    // The section indexes the names unchecked, so it has to stay below kColumnCount. Roles other
    // than the text get an empty value, which leaves the view's defaults in place.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const names[] = {"Check", "Time", "From", "Score %", "Note"};
        return TCopyStatisticsWindow::tr(names[section]);
    }
    // Answers two roles, alignment and text; the rest get an empty value, so the view draws them
    // in its own way.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const CheckSummary& check = checks_[std::size_t(index.row())];
        // Figures stand to the right so that their digits line up; an empty QVariant leaves the
        // text columns at the view's default.
        if (role == Qt::TextAlignmentRole)
            return index.column() == kNumber || index.column() == kScore
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant();
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case kNumber:
            // The number is the place in the list and matches the check's place along the chart's
            // bottom axis. It isn't stored: once check 3 of 5 is removed, the former check 4 is
            // shown as 3.
            return index.row() + 1;
        case kTime:
            // A time that drawableTime() refuses gets a text of its own, so a bad stamp in the
            // data still leaves a row that can be selected and removed.
            return drawableTime(check.timeMs) ? QDateTime::fromMSecsSinceEpoch(check.timeMs)
                                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                              : TCopyStatisticsWindow::tr("(no valid time)");
        case kFrom:
            return check.fromFile ? TCopyStatisticsWindow::tr("practice file")
                                  : TCopyStatisticsWindow::tr("field %1").arg(check.source);
        case kScore:
            return check.score;
        case kNote:
            return check.stopped ? TCopyStatisticsWindow::tr("send stopped") : QString();
        default:
            return {};
        }
    }

private:
    std::vector<CheckSummary> checks_;
};

// The sending checks, oldest first: how each was keyed, its score and the main fist figures.
class SendingListModel : public QAbstractTableModel {
public:
    // Same order as the names in headerData(). The window uses kTime to fetch the time's text for
    // the removal question, so that column has to go on holding the time.
    enum Column { kNumber, kTime, kKey, kSpeed, kScore, kRatio, kEvenness, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // A reset, as in the other list: the selection is gone afterwards, and the caller must see to
    // the Remove button itself.
    void setChecks(std::vector<SendingSummary> checks) {
        beginResetModel();
        checks_ = std::move(checks);
        endResetModel();
    }
    const SendingSummary& check(int row) const { return checks_.at(std::size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(checks_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kColumnCount;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const names[] = {"Check",   "Time",    "Key",       "WPM",
                                            "Score %", "Dit/dah", "Evenness %"};
        return TCopyStatisticsWindow::tr(names[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const SendingSummary& check = checks_[std::size_t(index.row())];
        // The reverse of the copy list's test: here all but two columns are figures, so the two
        // text columns are the ones named.
        if (role == Qt::TextAlignmentRole)
            return index.column() == kTime || index.column() == kKey
                       ? QVariant()
                       : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case kNumber:
            return index.row() + 1;
        case kTime:
            return timeText(check.timeMs);
        case kKey:
            return keyModeName(check.keyMode);
        case kSpeed:
            // Speed and ratio keep one decimal and the evenness none, so 18.26 shows as 18.3 and
            // an evenness of 91.7 as 92.
            return figureText(check.keyWpm, 1);
        case kScore:
            return check.score;
        case kRatio:
            return figureText(check.fist.ditDahRatio, 1);
        case kEvenness:
            return figureText(check.fist.evennessPercent, 0);
        default:
            return {};
        }
    }

    static QString timeText(std::int64_t timeMs) {
        return drawableTime(timeMs) ? QDateTime::fromMSecsSinceEpoch(timeMs).toString(
                                          QStringLiteral("yyyy-MM-dd HH:mm"))
                                    : TCopyStatisticsWindow::tr("(no valid time)");
    }
    // A mode outside 0 to 3 is shown by its number, so a check with such a value still gets a
    // readable row.
    static QString keyModeName(int mode) {
        switch (mode) {
        case 0:
            return TCopyStatisticsWindow::tr("straight key");
        case 1:
            return TCopyStatisticsWindow::tr("iambic A");
        case 2:
            return TCopyStatisticsWindow::tr("iambic B");
        case 3:
            return TCopyStatisticsWindow::tr("ultimatic");
        default:
            return TCopyStatisticsWindow::tr("mode %1").arg(mode);
        }
    }
    // A figure with nothing to measure shows as a dash.
    static QString figureText(double figure, int decimals) {
        // NaN is the mark for "nothing measured". An infinite figure doesn't count as that and is
        // printed by QString::number().
        return std::isnan(figure) ? QStringLiteral("\u2013")
                                  : QString::number(figure, 'f', decimals);
    }

private:
    std::vector<SendingSummary> checks_;
};

} // namespace copycheck

namespace {

// Wider than any chart is likely to be drawn, in pixels.
constexpr std::size_t kDrawnSpans = 1500;
// Up to this many checks each shows as a dot as well as on the line.
constexpr std::size_t kDottedChecks = 200;
// Half of this is the margin left and right of the day chart's first and last points.
constexpr qint64 kDayMs = 24 * 3600 * 1000;

// Columns of both character tables, copying and sending. fillAccuracy() appends its items in this
// order, and the two lists of header labels follow it too.
enum Column { kCharacter, kSent, kRight, kAccuracy, kTakenFor, kColumnCount };

// Makes a read-only, right-aligned cell that holds its number twice, as text to show and as a
// double to sort by. By text, "10" would come before "9". The model that takes the item owns it.
QStandardItem* numberItem(double value, const QString& text) {
    auto* item = new QStandardItem(text);
    // Sorting goes by the number, not by its text.
    item->setData(value, Qt::UserRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

// Lists what a character was taken for, the most frequent first: counts of 2 for A and 5 for B
// give "B ×5, A ×2". With no confusions the text is empty.
QString takenFor(const CharacterAccuracy& entry) {
    QStringList parts;
    std::vector<std::pair<long long, char16_t>> byCount;
    for (const auto& [character, count] : entry.copiedAs)
        byCount.push_back({count, character});
    // The sort is stable and compares the counts alone, so characters with equal counts stay in
    // the order copiedAs gives them.
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, character] : byCount)
        parts.append(QStringLiteral("%1 ×%2").arg(QChar(character)).arg(count));
    return parts.join(QStringLiteral(", "));
}

// Empties a chart before it is filled again. Without this each reload would add a second set of
// lines and axes beside the first.
void clearChart(QChart* chart) {
    chart->removeAllSeries();
    // axes() returns a list of its own, so taking axes off the chart inside the loop doesn't
    // disturb the iteration.
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
}

// The sort role has to match the role fillAccuracy() stores its sort values under. The table has
// no parent yet; the layout it is put into gives it one.
QTableView* makeCharacterTable(const QString& objectName, QStandardItemModel* model) {
    model->setSortRole(Qt::UserRole);
    auto* table = new QTableView;
    table->setObjectName(objectName);
    table->setModel(model);
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Every column readable without scrolling: the counts are short, their headers shorter still.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

// Just one row can be selected, which the removal code relies on: it takes the first selected row
// as the check meant.
QTableView* makeCheckList(const QString& objectName, QAbstractItemModel* model) {
    auto* list = new QTableView;
    list->setObjectName(objectName);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    // Column widths from the first rows: their texts are all alike.
    list->horizontalHeader()->setResizeContentsPrecision(64);
    return list;
}

// A list with its Remove button below, enabled while a check is selected; Delete presses it.
QWidget* makeChecksPage(QTableView* list, QPushButton* remove) {
    remove->setEnabled(false);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(list, 1);
    auto* removeRow = new QHBoxLayout;
    removeRow->addWidget(remove);
    removeRow->addStretch(1);
    layout->addLayout(removeRow);
    // The list must have its model by now: setModel() gives a view a new selection model, and a
    // connection to the earlier one would no longer hear of selections.
    QObject::connect(
        list->selectionModel(), &QItemSelectionModel::selectionChanged, remove,
        [list, remove] { remove->setEnabled(list->selectionModel()->hasSelection()); });
    // The shortcut belongs to the list and works while the list has the focus, so Delete does
    // nothing from elsewhere in the window. It goes through click(), which a disabled button
    // ignores, so without a selection no question is asked.
    QObject::connect(
        new QShortcut(QKeySequence::Delete, list, nullptr, nullptr, Qt::WidgetShortcut),
        &QShortcut::activated, remove, &QPushButton::click);
    return page;
}

// The table and the bar chart of accuracy per character, weakest first as they come.
void fillAccuracy(const std::vector<CharacterAccuracy>& accuracy, QStandardItemModel* model,
                  QTableView* table, QChartView* chartView, const QString& emptyTitle) {
    // Removing the rows keeps the header labels set when the model was made; clear() would take
    // those away as well.
    model->removeRows(0, model->rowCount());
    auto* bars = new QBarSet(TCopyStatisticsWindow::tr("Accuracy %"));
    QStringList categories;
    for (const CharacterAccuracy& entry : accuracy) {
        const QString character(QChar(entry.character));
        auto* name = new QStandardItem(character);
        // The table sorts by UserRole, so text cells need their text there too; otherwise a click
        // on their header would have nothing to compare.
        name->setData(character, Qt::UserRole);
        name->setEditable(false);
        auto* taken = new QStandardItem(takenFor(entry));
        taken->setData(takenFor(entry), Qt::UserRole);
        taken->setEditable(false);
        // The whole per cent is for the cell's text and the bar. The cell sorts by accuracy()
        // times 100, so characters that show the same per cent can still be put in their exact
        // order.
        const int percent = scorePercent(entry.right, entry.sent);
        model->appendRow({name, numberItem(double(entry.sent), QString::number(entry.sent)),
                          numberItem(double(entry.right), QString::number(entry.right)),
                          numberItem(entry.accuracy() * 100.0, QString::number(percent)), taken});
        *bars << percent;
        // Bars and categories are matched by position, so each pass must add exactly one of both.
        categories << character;
    }
    // Rows arrive weakest first; a header click sorts them otherwise.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    QChart* chart = chartView->chart();
    clearChart(chart);
    // Ownership passes along here: the series takes the bar set, and the chart takes the series
    // and the axes. Nothing needs deleting by hand on this path.
    auto* series = new QBarSeries;
    series->append(bars);
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(categories);
    // An axis has to be on the chart before a series is attached to it, and the series has to be
    // there as well; hence add, add, attach.
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setRange(0, 100);
    axisY->setTitleText(TCopyStatisticsWindow::tr("% right"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    // With no characters the axes remain and the title alone says why there are no bars.
    chart->setTitle(accuracy.empty() ? emptyTitle
                                     : TCopyStatisticsWindow::tr("Accuracy per character"));
    chart->legend()->hide();
}

// The view takes over the new chart. Drawing without antialiasing keeps long lines of many points
// quick to paint.
QChartView* makeChartView(const QString& objectName, const QString& accessibleName) {
    auto* view = new QChartView(new QChart());
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMinimumSize(480, 200);
    return view;
}

// The range is fixed at 0 to 100, so charts of different checks can be compared by eye. The axis
// is already on the chart when returned; a series still has to be attached to it.
QValueAxis* scoreAxis(QChart* chart) {
    auto* axis = new QValueAxis;
    axis->setRange(0, 100);
    axis->setTitleText(TCopyStatisticsWindow::tr("Score %"));
    chart->addAxis(axis, Qt::AlignLeft);
    return axis;
}

// The score a learner needs in each of the last checks of a session to move on.
QLineSeries* readyLine(double from, double to) {
    auto* line = new QLineSeries;
    line->setName(TCopyStatisticsWindow::tr("%1 %: ready for the next session").arg(kReadyScore));
    QPen pen(QColor(0x1a, 0x7f, 0x37));
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    line->append(from, kReadyScore);
    line->append(to, kReadyScore);
    return line;
}

// The order matters: attachAxis() works only for a series that is on the chart, and both axes must
// have been added to that chart before the call.
void addSeries(QChart* chart, QLineSeries* series, QAbstractAxis* axisX, QAbstractAxis* axisY) {
    chart->addSeries(series);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
}

// Checks numbered from 1 along the bottom: one check is a dot, and any number reads the same.
QValueAxis* checkNumberAxis(QChart* chart, std::size_t checks) {
    auto* axis = new QValueAxis;
    axis->setTitleText(TCopyStatisticsWindow::tr("Check"));
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks are counted from 0 and not from the left edge at 0.5, so they fall on whole check
    // numbers: with a step of 5 they stand at 5, 10, 15.
    axis->setTickAnchor(0);
    axis->setTickInterval(double(checkNumberStep(checks)));
    // Half a check of room on either side keeps the end dots off the frame: 20 checks give 0.5 to
    // 20.5. With none the range is 0.5 to 1.5, as for one check, and so never empty or reversed.
    axis->setRange(0.5, double(std::max<std::size_t>(checks, 1)) + 0.5);
    chart->addAxis(axis, Qt::AlignBottom);
    return axis;
}

// Thins a line through pointsForDrawing() before it reaches the chart, which would otherwise have
// to draw every point of a history of many thousand checks.
QList<QPointF> drawable(const std::vector<ChartPoint>& line) {
    QList<QPointF> list;
    for (const ChartPoint& point : pointsForDrawing(line, kDrawnSpans))
        list.append(QPointF(point.x, point.y));
    return list;
}

} // namespace

TCopyStatisticsWindow* TCopyStatisticsWindow::make(StatisticsReader& statistics, QWidget* parent) {
    return new TCopyStatisticsWindow(statistics, parent);
}

// The reader is held by reference and must outlive the window. Qt::Window makes this a window of
// its own even when it has a parent. Nothing is read here; that waits for showEvent().
TCopyStatisticsWindow::TCopyStatisticsWindow(StatisticsReader& statistics, QWidget* parent)
    : QWidget(parent, Qt::Window), statistics_(statistics) {
    setObjectName(QStringLiteral("CopyStatisticsWindow"));
    setWindowTitle(tr("Copy-check statistics"));

    model_ = new QStandardItemModel(0, kColumnCount, this);
    model_->setHorizontalHeaderLabels(
        {tr("Character"), tr("Sent"), tr("Right"), tr("Accuracy %"), tr("Taken for")});
    table_ = makeCharacterTable(QStringLiteral("CopyCharacterTable"), model_);
    characterChart_ = makeChartView(QStringLiteral("CopyCharacterChart"),
                                    tr("Accuracy per character, weakest first"));
    timeChart_ = makeChartView(QStringLiteral("CopyTimeChart"), tr("Score of each check"));
    dayChart_ = makeChartView(QStringLiteral("CopyDayChart"), tr("Score of each day"));

    // The widgets made without a parent from here on get one when they are added to a layout or to
    // the tabs, and are deleted with the window.
    auto* characters = new QWidget;
    auto* charactersLayout = new QHBoxLayout(characters);
    charactersLayout->addWidget(table_, 1);
    charactersLayout->addWidget(characterChart_, 1);

    timePage_ = new QWidget;
    auto* timeLayout = new QVBoxLayout(timePage_);
    timeLayout->addWidget(timeChart_, 1);
    timeLayout->addWidget(dayChart_, 1);

    checks_ = new CheckListModel(this);
    checkList_ = makeCheckList(QStringLiteral("CopyCheckList"), checks_);
    removeButton_ = new QPushButton(tr("&Remove check…"));
    removeButton_->setObjectName(QStringLiteral("CopyRemoveCheckButton"));
    checksPage_ = makeChecksPage(checkList_, removeButton_);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("CopyStatisticsTabs"));
    tabs_->addTab(characters, tr("&Characters"));
    tabs_->addTab(timePage_, tr("&Over time"));
    tabs_->addTab(checksPage_, tr("Check&s"));
    // Filled with its controls when first looked at: most learners open the copy figures.
    sendingPage_ = new QWidget;
    sendingPage_->setObjectName(QStringLiteral("SendingPage"));
    tabs_->addTab(sendingPage_, tr("Se&nding"));

    auto* exportButton = new QPushButton(tr("&Export all checks as CSV…"));
    exportButton->setObjectName(QStringLiteral("CopyExportButton"));
    auto* closeButton = new QPushButton(tr("Close"));
    exportStatus_ = new QLabel;
    exportStatus_->setObjectName(QStringLiteral("CopyExportStatus"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addWidget(exportStatus_, 1);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    // Connected after the tabs are added: the first addTab() already changes the current tab, and
    // would otherwise call fillPageShown() during construction.
    connect(tabs_, &QTabWidget::currentChanged, this, &TCopyStatisticsWindow::fillPageShown);
    connect(removeButton_, &QPushButton::clicked, this,
            &TCopyStatisticsWindow::removeSelectedCheck);
    connect(exportButton, &QPushButton::clicked, this, &TCopyStatisticsWindow::exportCsv);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);

    // The default way to ask, which setRemovalConfirmer() can replace. No is the preselected
    // answer, so a stray Enter removes nothing.
    confirmRemoval_ = [this](const QString& question) {
        return QMessageBox::question(this, tr("Remove check"), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    resize(1000, 560);
}

// The learner's sending checks: per character, over time and listed, each page as the copy
// checks' own; below them, their export and whether the drill counts them.
void TCopyStatisticsWindow::buildSendingPage() {
    // The tabs double as the mark that the page is built. A second run would make a second set of
    // controls, and fillSending() and the accessors all call this without asking first.
    if (sendingTabs_)
        return;
    // The same columns as the copy table under other headings, as fillAccuracy() fills both.
    sendingModel_ = new QStandardItemModel(0, kColumnCount, this);
    sendingModel_->setHorizontalHeaderLabels(
        {tr("Character"), tr("Keyed"), tr("Right"), tr("Accuracy %"), tr("Read as")});
    sendingTable_ = makeCharacterTable(QStringLiteral("SendingCharacterTable"), sendingModel_);
    sendingCharacterChart_ = makeChartView(QStringLiteral("SendingCharacterChart"),
                                           tr("Sending accuracy per character, weakest first"));
    auto* characters = new QWidget;
    auto* charactersLayout = new QHBoxLayout(characters);
    charactersLayout->addWidget(sendingTable_, 1);
    charactersLayout->addWidget(sendingCharacterChart_, 1);

    sendingScoreChart_ = makeChartView(QStringLiteral("SendingScoreChart"),
                                       tr("Score and evenness of each sending check"));
    sendingFistChart_ = makeChartView(QStringLiteral("SendingFistChart"),
                                      tr("Timing of each sending check against the ideal"));
    auto* time = new QWidget;
    auto* timeLayout = new QVBoxLayout(time);
    timeLayout->addWidget(sendingScoreChart_, 1);
    timeLayout->addWidget(sendingFistChart_, 1);

    sendingChecks_ = new SendingListModel(this);
    sendingList_ = makeCheckList(QStringLiteral("SendingCheckList"), sendingChecks_);
    sendingRemoveButton_ = new QPushButton(tr("Re&move sending check…"));
    sendingRemoveButton_->setObjectName(QStringLiteral("SendingRemoveCheckButton"));
    QWidget* checks = makeChecksPage(sendingList_, sendingRemoveButton_);

    sendingTabs_ = new QTabWidget;
    sendingTabs_->setObjectName(QStringLiteral("SendingTabs"));
    sendingTabs_->addTab(characters, tr("Characters"));
    sendingTabs_->addTab(time, tr("Over time"));
    sendingTabs_->addTab(checks, tr("Checks"));

    sendingInDrill_ = new QCheckBox(tr("Count sending in the &drill"));
    sendingInDrill_->setObjectName(QStringLiteral("SendingDrillCheckBox"));
    sendingInDrill_->setToolTip(tr("The weak-character drill also weighs the characters you "
                                   "keyed wrong in the last %1 days")
                                    .arg(kDrillDays));
    // Set before toggled is connected below, so showing the present state doesn't write it back to
    // the settings.
    sendingInDrill_->setChecked(statistics_.sendingInDrill());
    auto* exportButton = new QPushButton(tr("E&xport sending checks as CSV…"));
    exportButton->setObjectName(QStringLiteral("SendingExportButton"));
    auto* row = new QHBoxLayout;
    row->addWidget(sendingInDrill_);
    row->addStretch(1);
    row->addWidget(exportButton);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sendingTabs_, 1);
    layout->addLayout(row);
    auto* pageLayout = new QVBoxLayout(sendingPage_);
    pageLayout->addWidget(content);
    // At once, not on the next pass of the event loop, when the page is already on screen.
    content->show();

    // The reader gets the choice at once, and the settings keep it for later runs. When
    // programSettings() gives none, the choice still reaches the reader but isn't saved here.
    connect(sendingInDrill_, &QCheckBox::toggled, this, [this](bool on) {
        statistics_.setSendingInDrill(on);
        if (const std::unique_ptr<QSettings> settings = programSettings())
            settings->setValue(QLatin1String(kSendingInDrillSetting), on);
    });
    connect(sendingRemoveButton_, &QPushButton::clicked, this,
            &TCopyStatisticsWindow::removeSelectedSendingCheck);
    connect(exportButton, &QPushButton::clicked, this, &TCopyStatisticsWindow::exportSendingCsv);
}

// This accessor and those below build the page if need be, so the reference is valid even before
// the tab has been opened. They don't read any checks: until fillSending() has run, the tables and
// charts are empty.
QTabWidget& TCopyStatisticsWindow::sendingTabs() {
    buildSendingPage();
    return *sendingTabs_;
}
QTableView& TCopyStatisticsWindow::sendingCharacterTable() {
    buildSendingPage();
    return *sendingTable_;
}
QChartView& TCopyStatisticsWindow::sendingCharacterChart() {
    buildSendingPage();
    return *sendingCharacterChart_;
}
QChartView& TCopyStatisticsWindow::sendingScoreChart() {
    buildSendingPage();
    return *sendingScoreChart_;
}
QChartView& TCopyStatisticsWindow::sendingFistChart() {
    buildSendingPage();
    return *sendingFistChart_;
}
QTableView& TCopyStatisticsWindow::sendingCheckList() {
    buildSendingPage();
    return *sendingList_;
}
// Toggling the returned box has its full effect, on the reader and on the saved setting, just as a
// click has.
QCheckBox& TCopyStatisticsWindow::sendingInDrillBox() {
    buildSendingPage();
    return *sendingInDrill_;
}

// The chooser stands in for the file dialog; an empty string from it means that no file was
// chosen. Setting an empty function brings the dialog back.
void TCopyStatisticsWindow::setExportFileChooser(std::function<QString()> chooser) {
    chooseExportFile_ = std::move(chooser);
}

// The function gets the question's text and returns true to remove. Unlike the file chooser, an
// empty function doesn't bring the default back: confirmRemoval() then answers no, and nothing can
// be removed.
void TCopyStatisticsWindow::setRemovalConfirmer(std::function<bool(const QString&)> confirm) {
    confirmRemoval_ = std::move(confirm);
}

// Read again each time the window is shown, and before the base class handles the event, so checks
// stored while it was hidden are included.
void TCopyStatisticsWindow::showEvent(QShowEvent* event) {
    reload();
    QWidget::showEvent(event);
}

void TCopyStatisticsWindow::reload() {
    fillCharacters();
    // The checks may be many thousand: they are read, drawn and listed when a page that shows
    // them is looked at.
    timePageStale_ = checkListStale_ = sendingStale_ = true;
    // A page that is on screen gets no tab change, so it has to be filled here.
    fillPageShown();
}

// Runs on a tab change and at the end of reload(). A page that isn't stale is left alone, so going
// back and forth between tabs reads nothing again. The character page matches no branch, as
// reload() fills it directly.
void TCopyStatisticsWindow::fillPageShown() {
    if (tabs_->currentWidget() == timePage_ && timePageStale_) {
        // One read serves both charts, which keeps them on the same set of checks.
        const std::vector<ScorePoint> points = statistics_.scoresOverTime();
        fillTimeChart(points);
        fillDayChart(points);
        timePageStale_ = false;
    } else if (tabs_->currentWidget() == checksPage_ && checkListStale_) {
        fillCheckList();
        checkListStale_ = false;
    } else if (tabs_->currentWidget() == sendingPage_ && sendingStale_) {
        fillSending();
        sendingStale_ = false;
    }
}

void TCopyStatisticsWindow::fillCharacters() {
    fillAccuracy(statistics_.characterAccuracy(), model_, table_, characterChart_,
                 tr("No checks yet"));
}

// The widths are fitted after the new rows are in, and the list is scrolled down because the
// newest check comes last.
void TCopyStatisticsWindow::fillCheckList() {
    checks_->setChecks(statistics_.checks());
    checkList_->resizeColumnsToContents();
    checkList_->scrollToBottom();
    // A model reset clears the selection without sending selectionChanged, so the connection made
    // in makeChecksPage() doesn't fire. Without this line the button would stay enabled with
    // nothing selected.
    removeButton_->setEnabled(false);
}

// The checks in order, numbered from 1: one check is a dot, and any number reads the same.
void TCopyStatisticsWindow::fillTimeChart(const std::vector<ScorePoint>& points) {
    std::vector<int> scores;
    scores.reserve(points.size());
    for (const ScorePoint& point : points)
        scores.push_back(point.score);
    // The loop below indexes the averages by check, so there has to be one for each score, from
    // the first check on.
    const std::vector<double> trend = movingAverage(scores, kMovingAverageChecks);
    std::vector<ChartPoint> scoreLine;
    std::vector<ChartPoint> trendLine;
    // Check i is drawn at i + 1: scores of 80 and 95 become the points (1, 80) and (2, 95), the
    // numbers the list shows for them.
    for (std::size_t i = 0; i < points.size(); ++i) {
        scoreLine.push_back({double(i + 1), double(points[i].score)});
        trendLine.push_back({double(i + 1), trend[i]});
    }

    QChart* chart = timeChart_->chart();
    clearChart(chart);
    QValueAxis* axisX = checkNumberAxis(chart, points.size());
    // The axis's right end, 20.5 for 20 checks, so the ready line spans the full width.
    const double last = axisX->max();
    QValueAxis* axisY = scoreAxis(chart);

    auto* scoreSeries = new QLineSeries;
    scoreSeries->setName(tr("Score of each check"));
    // With more checks than this the dots would run into one another and hide the line.
    scoreSeries->setPointsVisible(points.size() <= kDottedChecks);
    auto* trendSeries = new QLineSeries;
    trendSeries->setName(tr("Average of the last %1 checks").arg(kMovingAverageChecks));
    QPen trendPen(Qt::darkRed);
    trendPen.setWidth(3);
    trendSeries->setPen(trendPen);
    for (QLineSeries* series : {scoreSeries, trendSeries, readyLine(0.5, last)})
        addSeries(chart, series, axisX, axisY);
    // The points go in last, once the axes stand, so that their geometry is laid out once.
    scoreSeries->replace(drawable(scoreLine));
    trendSeries->replace(drawable(trendLine));
    chart->setTitle(points.empty() ? tr("No checks yet")
                                   : tr("Score of each check (%1 checks)").arg(points.size()));
}

// The mean score of each day with checks, shown once there are two days or more. A time stamp
// no calendar holds is left out.
void TCopyStatisticsWindow::fillDayChart(const std::vector<ScorePoint>& points) {
    // Holds the sum and the count, not a running mean, so the division is done once and without
    // rounding on the way.
    struct Day {
        QDate date;
        long long scoreSum = 0;
        long long checks = 0;
    };
    std::vector<Day> days;
    // The checks come in time order: the local calendar is asked once per day, not per check,
    // and each day's checks follow one another.
    QDate day;
    qint64 dayStart = 0;
    // The end before the start makes the first span empty: any time is either below 0 or not below
    // -1, so the first usable check asks the calendar for its day.
    qint64 dayEnd = -1;
    for (const ScorePoint& point : points) {
        // Left out before any date arithmetic, so one bad stamp can't stretch the axis or start a
        // day of its own.
        if (!drawableTime(point.timeMs))
            continue;
        // The span holds its start but not its end: a check at exactly midnight belongs to the day
        // that begins then.
        if (point.timeMs < dayStart || point.timeMs >= dayEnd) {
            day = QDateTime::fromMSecsSinceEpoch(point.timeMs).date();
            dayStart = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
            // The end is the next day's midnight by the calendar, not the start plus 24 hours, as
            // a day on which the clocks change lasts 23 or 25 hours in many places.
            dayEnd = QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
        }
        // Only the latest day is compared, which is enough for checks in time order. Times going
        // from one day to the next and back would yield three entries, not two.
        if (days.empty() || days.back().date != day)
            days.push_back({day});
        days.back().scoreSum += point.score;
        ++days.back().checks;
    }
    // The chart is cleared even when it is about to be hidden; otherwise lines from before a
    // removal would still be in it.
    dayChart_->setVisible(days.size() >= 2);
    QChart* chart = dayChart_->chart();
    clearChart(chart);
    if (days.size() < 2)
        return;
    // Each day's point stands at noon, the middle of its span on the axis. The half-day margins
    // then make the axis run from the start of the first day to the end of the last, save for a
    // shift where the clocks change.
    const auto noonOf = [](const QDate& day) {
        return QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch();
    };
    auto* axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("yyyy-MM-dd"));
    axisX->setTitleText(tr("Day"));
    const qint64 first = noonOf(days.front().date) - kDayMs / 2;
    const qint64 last = noonOf(days.back().date) + kDayMs / 2;
    axisX->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    // Both ends of the axis count as ticks, so two successive days need three to mark their
    // borders. From seven days on it stays at eight, which leaves the dates room to be read.
    axisX->setTickCount(int(std::min<std::size_t>(days.size() + 1, 8)));
    chart->addAxis(axisX, Qt::AlignBottom);
    QValueAxis* axisY = scoreAxis(chart);
    auto* means = new QLineSeries;
    means->setName(tr("Average score of the day"));
    means->setPointsVisible(days.size() <= kDottedChecks);
    for (QLineSeries* series : {means, readyLine(double(first), double(last))})
        addSeries(chart, series, axisX, axisY);
    QList<QPointF> meanPoints;
    // A day is entered only together with its first check, so the divisor is at least 1. Scores of
    // 80 and 91 give 85.5.
    for (const Day& each : days)
        meanPoints.append(
            QPointF(double(noonOf(each.date)), double(each.scoreSum) / double(each.checks)));
    means->replace(meanPoints);
    chart->setTitle(tr("Score of each day (%1 days)").arg(days.size()));
}

// Needs a selected row, as front() on an empty list is undefined; both callers test for that
// first. The time is taken as the list shows it, hence the column, which differs between the two
// lists.
bool TCopyStatisticsWindow::confirmRemoval(QTableView& list, int timeColumn, int score) {
    const int row = list.selectionModel()->selectedRows().front().row();
    const QString when = list.model()->index(row, timeColumn).data().toString();
    // With no confirmer set the answer is no, so a check is not removed unasked.
    return confirmRemoval_ &&
           confirmRemoval_(tr("Remove check %1 of %2 (score %3 %)? It will no longer count in any "
                              "total or chart.")
                               .arg(row + 1)
                               .arg(when)
                               .arg(score));
}

void TCopyStatisticsWindow::removeSelectedCheck() {
    const QModelIndexList rows = checkList_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.front().row();
    // A copy, not a reference: asking runs an event loop, in which a reload could replace the
    // model's list. The id in the copy still names the check the user was asked about.
    const CheckSummary check = checks_->check(row);
    if (!confirmRemoval(*checkList_, CheckListModel::kTime, check.score))
        return;
    // A value here is the reason for failure. The list is then left as it is, selection included,
    // so the user can try again.
    if (const std::optional<QString> failure = statistics_.removeCheck(check.id)) {
        exportStatus_->setText(tr("Not removed: %1").arg(*failure));
        return;
    }
    exportStatus_->setText(tr("Check %1 removed.").arg(row + 1));
    // Every page is affected, since a removal changes totals and charts and moves later checks up
    // by one number. The page in view is filled again now, the others when opened.
    reload();
}

// Goes the same way as removeSelectedCheck(), but with the sending list and removeSendingCheck();
// an id from one kind of check must not be passed to the other's method.
void TCopyStatisticsWindow::removeSelectedSendingCheck() {
    const QModelIndexList rows = sendingList_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.front().row();
    const SendingSummary check = sendingChecks_->check(row);
    if (!confirmRemoval(*sendingList_, SendingListModel::kTime, check.score))
        return;
    if (const std::optional<QString> failure = statistics_.removeSendingCheck(check.id)) {
        exportStatus_->setText(tr("Not removed: %1").arg(*failure));
        return;
    }
    exportStatus_->setText(tr("Sending check %1 removed.").arg(row + 1));
    reload();
}

void TCopyStatisticsWindow::fillSending() {
    // The controls must exist before they are filled; on the first visit to the tab they are made
    // here.
    buildSendingPage();
    fillAccuracy(statistics_.sendingAccuracy(), sendingModel_, sendingTable_,
                 sendingCharacterChart_, tr("No sending checks yet"));
    std::vector<SendingSummary> checks = statistics_.sendingChecks();
    // The charts come first because the next step moves the checks into the list's model and
    // leaves this vector without them.
    fillSendingCharts(checks);
    sendingChecks_->setChecks(std::move(checks));
    sendingList_->resizeColumnsToContents();
    sendingList_->scrollToBottom();
    // The reset in setChecks() clears the selection silently, so the button is disabled by hand,
    // as in fillCheckList().
    sendingRemoveButton_->setEnabled(false);
}

// The score and the evenness of each check in per cent; below, the timing as multiples of the
// ideal (the dit/dah ratio against 3:1), where 1 is ideal. A figure with nothing to measure
// leaves no point.
void TCopyStatisticsWindow::fillSendingCharts(const std::vector<SendingSummary>& checks) {
    // The figure is a std::function so that a plain member of FistFigures and a computed value can
    // be used alike.
    struct Line {
        QString name;
        std::function<double(const FistFigures&)> figure;
        std::vector<ChartPoint> points;
    };
    // The score's figure stays empty because the score isn't among the fist figures; the loop
    // below reads it from the check itself. Calling the empty function would throw.
    Line score{tr("Score of each sending check"), {}, {}};
    Line evenness{tr("Evenness %"), &FistFigures::evennessPercent, {}};
    std::vector<Line> timing{
        {tr("Dit/dah ratio against 3:1"),
         [](const FistFigures& fist) { return fist.ditDahRatio / 3.0; },
         {}},
        {tr("Element space"), &FistFigures::elementSpace, {}},
        {tr("Character space"), &FistFigures::characterSpace, {}},
        {tr("Word space"), &FistFigures::wordSpace, {}},
    };
    // Starting at 2 keeps the ideal line at 1 near the middle when all timing is close to it, so
    // that small deviations aren't blown up.
    double highest = 2.0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const double x = double(i + 1);
        score.points.push_back({x, double(checks[i].score)});
        // Skipping NaN and infinity leaves a point out but not its number: if check 2 of 3 has no
        // figure, points stand at 1 and 3 and the line joins them directly.
        if (const double even = evenness.figure(checks[i].fist); std::isfinite(even))
            evenness.points.push_back({x, even});
        for (Line& line : timing)
            if (const double y = line.figure(checks[i].fist); std::isfinite(y)) {
                line.points.push_back({x, y});
                highest = std::max(highest, y);
            }
    }
    // The series goes on the chart and its axes while still empty, and gets its points in one
    // replace(), so the chart isn't laid out anew for every point.
    const auto draw = [](Line& line, QChart* chart, QValueAxis* axisX, QAbstractAxis* axisY,
                         std::size_t checks) {
        auto* series = new QLineSeries;
        series->setName(line.name);
        series->setPointsVisible(checks <= kDottedChecks);
        addSeries(chart, series, axisX, axisY);
        series->replace(drawable(line.points));
    };

    QChart* scores = sendingScoreChart_->chart();
    clearChart(scores);
    QValueAxis* scoreX = checkNumberAxis(scores, checks.size());
    QValueAxis* scoreY = scoreAxis(scores);
    // Overrides the title scoreAxis() sets, because this axis serves the evenness as well as the
    // score.
    scoreY->setTitleText(tr("%"));
    draw(score, scores, scoreX, scoreY, checks.size());
    draw(evenness, scores, scoreX, scoreY, checks.size());
    scores->setTitle(checks.empty()
                         ? tr("No sending checks yet")
                         : tr("Score of each sending check (%1 checks)").arg(checks.size()));

    QChart* fist = sendingFistChart_->chart();
    clearChart(fist);
    QValueAxis* fistX = checkNumberAxis(fist, checks.size());
    auto* fistY = new QValueAxis;
    // A little headroom above the highest value, with a ceiling of 10: a highest of 2 gives 2.1
    // and one of 4 gives 4.2, while 12 would give 12.6 and is cut to 10. One extreme check thus
    // can't flatten all the others, but its point lies outside the chart.
    fistY->setRange(0, std::min(highest * 1.05, 10.0));
    fistY->setTitleText(tr("× ideal"));
    fist->addAxis(fistY, Qt::AlignLeft);
    auto* ideal = new QLineSeries;
    ideal->setName(tr("Ideal"));
    QPen pen(QColor(0x1a, 0x7f, 0x37));
    pen.setStyle(Qt::DashLine);
    ideal->setPen(pen);
    // Drawn between the axis's own ends, so the line reaches across the chart even with one check
    // or none.
    ideal->append(fistX->min(), 1.0);
    ideal->append(fistX->max(), 1.0);
    addSeries(fist, ideal, fistX, fistY);
    for (Line& line : timing)
        draw(line, fist, fistX, fistY, checks.size());
    fist->setTitle(checks.empty() ? tr("No sending checks yet") : tr("Timing against the ideal"));
}

// A chooser that has been set gets neither the title nor the suggested name. Otherwise the dialog
// opens in the documents folder, and cancelling it gives an empty string, as a chooser may.
QString TCopyStatisticsWindow::chooseExportFile(const QString& title, const QString& fileName) {
    if (chooseExportFile_)
        return chooseExportFile_();
    return QFileDialog::getSaveFileName(
        this, title,
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') +
            fileName,
        tr("CSV files (*.csv)"));
}

// The exporter is fetched before the file is asked for, and run only once a name is known.
void TCopyStatisticsWindow::exportCsv() {
    exportWith(statistics_.csvExporter(), tr("Export copy checks"),
               QStringLiteral("copy-checks.csv"));
}

void TCopyStatisticsWindow::exportSendingCsv() {
    exportWith(statistics_.sendingCsvExporter(), tr("Export sending checks"),
               QStringLiteral("sending-checks.csv"));
}

// Runs either kind of export with progress and a Cancel button, and puts the result in the
// window's status label. An empty file name ends it before anything is started, and the label
// keeps its earlier text.
void TCopyStatisticsWindow::exportWith(const CsvExporter& exporter, const QString& title,
                                       const QString& fileName) {
    const QString file = chooseExportFile(title, fileName);
    if (file.isEmpty())
        return;
    BackgroundJob job(this,
                      {title, tr("Exporting the checks to %1 …").arg(QFileInfo(file).fileName()),
                       tr("Cancel"), QStringLiteral("CopyExportProgress")},
                      500);
    // A program that ends meanwhile does not wait for the whole file.
    const QMetaObject::Connection quitting =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [&job] { job.cancel(); });
    // Filled in by the function passed to run() and read after run() has returned, as the job
    // itself is told no more than success or failure.
    CsvOutcome outcome;
    job.run([&](JobProgress& progress) {
        outcome = exporter(file, [&](long long written, long long total) {
            // With 30 of 120 written this reports 0.25. A total of 0 counts as finished, which
            // also avoids dividing by zero.
            progress.report(total > 0 ? static_cast<double>(written) / static_cast<double>(total)
                                      : 1.0);
            // The exporter learns of a cancellation through this return value, so it can stop at
            // its next progress call and no sooner. Cancelling by button and by program end both
            // come this way.
            return !progress.cancelled();
        });
        return outcome.result == CsvOutcome::Result::Written;
    });
    // From here on a quitting program must not reach the job any more.
    disconnect(quitting);
    // The outcome decides the message, not the job's own success flag, since that can't tell a
    // cancelled export from a failed one.
    switch (outcome.result) {
    case CsvOutcome::Result::Written:
        exportStatus_->setText(tr("Exported to %1").arg(QDir::toNativeSeparators(file)));
        break;
    case CsvOutcome::Result::Cancelled:
        exportStatus_->setText(
            tr("Export cancelled; %1 is as it was.").arg(QDir::toNativeSeparators(file)));
        break;
    case CsvOutcome::Result::Failed:
        exportStatus_->setText(tr("Not exported: %1").arg(outcome.error));
        break;
    }
}
