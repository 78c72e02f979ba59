#include "copycheck/CopyStatisticsWindow.h"

#include "copycheck/CopyAlignment.h"
#include "copycheck/CopyProgress.h"
#include "widgets/BackgroundJob.h"

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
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
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <memory>

using namespace copycheck;

namespace copycheck {

// The checks, oldest first, as the list shows them.
class CheckListModel : public QAbstractTableModel {
public:
    enum Column { kNumber, kTime, kFrom, kScore, kNote, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setChecks(std::vector<CheckSummary> checks) {
        beginResetModel();
        checks_ = std::move(checks);
        endResetModel();
    }
    const CheckSummary& check(int row) const { return checks_.at(std::size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(checks_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kColumnCount;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const names[] = {"Check", "Time", "From", "Score %", "Note"};
        return TCopyStatisticsWindow::tr(names[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const CheckSummary& check = checks_[std::size_t(index.row())];
        if (role == Qt::TextAlignmentRole)
            return index.column() == kNumber || index.column() == kScore
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant();
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case kNumber:
            return index.row() + 1;
        case kTime:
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

} // namespace copycheck

namespace {

// Wider than any chart is likely to be drawn, in pixels.
constexpr std::size_t kDrawnSpans = 1500;
// Up to this many checks each shows as a dot as well as on the line.
constexpr std::size_t kDottedChecks = 200;
constexpr qint64 kDayMs = 24 * 3600 * 1000;

enum Column { kCharacter, kSent, kRight, kAccuracy, kTakenFor, kColumnCount };

QStandardItem* numberItem(double value, const QString& text) {
    auto* item = new QStandardItem(text);
    // Sorting goes by the number, not by its text.
    item->setData(value, Qt::UserRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

QString takenFor(const CharacterAccuracy& entry) {
    QStringList parts;
    std::vector<std::pair<long long, char16_t>> byCount;
    for (const auto& [character, count] : entry.copiedAs)
        byCount.push_back({count, character});
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, character] : byCount)
        parts.append(QStringLiteral("%1 ×%2").arg(QChar(character)).arg(count));
    return parts.join(QStringLiteral(", "));
}

QChartView* makeChartView(const QString& objectName, const QString& accessibleName) {
    auto* view = new QChartView(new QChart());
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMinimumSize(480, 200);
    return view;
}

void clearChart(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
}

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

void addSeries(QChart* chart, QLineSeries* series, QAbstractAxis* axisX, QAbstractAxis* axisY) {
    chart->addSeries(series);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
}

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

TCopyStatisticsWindow::TCopyStatisticsWindow(StatisticsReader& statistics, QWidget* parent)
    : QWidget(parent, Qt::Window), statistics_(statistics) {
    setObjectName(QStringLiteral("CopyStatisticsWindow"));
    setWindowTitle(tr("Copy-check statistics"));

    model_ = new QStandardItemModel(0, kColumnCount, this);
    model_->setHorizontalHeaderLabels(
        {tr("Character"), tr("Sent"), tr("Right"), tr("Accuracy %"), tr("Taken for")});
    model_->setSortRole(Qt::UserRole);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("CopyCharacterTable"));
    table_->setModel(model_);
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Every column readable without scrolling: the counts are short, their headers shorter still.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    characterChart_ = makeChartView(QStringLiteral("CopyCharacterChart"),
                                    tr("Accuracy per character, weakest first"));
    timeChart_ = makeChartView(QStringLiteral("CopyTimeChart"), tr("Score of each check"));
    dayChart_ = makeChartView(QStringLiteral("CopyDayChart"), tr("Score of each day"));

    auto* characters = new QWidget;
    auto* charactersLayout = new QHBoxLayout(characters);
    charactersLayout->addWidget(table_, 1);
    charactersLayout->addWidget(characterChart_, 1);

    timePage_ = new QWidget;
    auto* timeLayout = new QVBoxLayout(timePage_);
    timeLayout->addWidget(timeChart_, 1);
    timeLayout->addWidget(dayChart_, 1);

    checks_ = new CheckListModel(this);
    checkList_ = new QTableView;
    checkList_->setObjectName(QStringLiteral("CopyCheckList"));
    checkList_->setModel(checks_);
    checkList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    checkList_->setSelectionMode(QAbstractItemView::SingleSelection);
    checkList_->verticalHeader()->hide();
    checkList_->horizontalHeader()->setStretchLastSection(true);
    // Column widths from the first rows: their texts are all alike.
    checkList_->horizontalHeader()->setResizeContentsPrecision(64);
    removeButton_ = new QPushButton(tr("&Remove check…"));
    removeButton_->setObjectName(QStringLiteral("CopyRemoveCheckButton"));
    removeButton_->setEnabled(false);
    checksPage_ = new QWidget;
    auto* checksLayout = new QVBoxLayout(checksPage_);
    checksLayout->addWidget(checkList_, 1);
    auto* removeRow = new QHBoxLayout;
    removeRow->addWidget(removeButton_);
    removeRow->addStretch(1);
    checksLayout->addLayout(removeRow);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("CopyStatisticsTabs"));
    tabs_->addTab(characters, tr("&Characters"));
    tabs_->addTab(timePage_, tr("&Over time"));
    tabs_->addTab(checksPage_, tr("Check&s"));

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

    connect(tabs_, &QTabWidget::currentChanged, this, &TCopyStatisticsWindow::fillPageShown);
    connect(checkList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { removeButton_->setEnabled(checkList_->selectionModel()->hasSelection()); });
    connect(removeButton_, &QPushButton::clicked, this,
            &TCopyStatisticsWindow::removeSelectedCheck);
    connect(new QShortcut(QKeySequence::Delete, checkList_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, removeButton_, &QPushButton::click);
    connect(exportButton, &QPushButton::clicked, this, &TCopyStatisticsWindow::exportCsv);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);

    chooseExportFile_ = [this] {
        return QFileDialog::getSaveFileName(
            this, tr("Export copy checks"),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                QStringLiteral("/copy-checks.csv"),
            tr("CSV files (*.csv)"));
    };
    confirmRemoval_ = [this](const QString& question) {
        return QMessageBox::question(this, tr("Remove check"), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    resize(1000, 560);
}

void TCopyStatisticsWindow::setExportFileChooser(std::function<QString()> chooser) {
    chooseExportFile_ = std::move(chooser);
}

void TCopyStatisticsWindow::setRemovalConfirmer(std::function<bool(const QString&)> confirm) {
    confirmRemoval_ = std::move(confirm);
}

void TCopyStatisticsWindow::showEvent(QShowEvent* event) {
    reload();
    QWidget::showEvent(event);
}

void TCopyStatisticsWindow::reload() {
    fillCharacters();
    // The checks may be many thousand: they are read, drawn and listed when a page that shows
    // them is looked at.
    timePageStale_ = checkListStale_ = true;
    fillPageShown();
}

void TCopyStatisticsWindow::fillPageShown() {
    if (tabs_->currentWidget() == timePage_ && timePageStale_) {
        const std::vector<ScorePoint> points = statistics_.scoresOverTime();
        fillTimeChart(points);
        fillDayChart(points);
        timePageStale_ = false;
    } else if (tabs_->currentWidget() == checksPage_ && checkListStale_) {
        fillCheckList();
        checkListStale_ = false;
    }
}

void TCopyStatisticsWindow::fillCharacters() {
    const std::vector<CharacterAccuracy> accuracy = statistics_.characterAccuracy();
    model_->removeRows(0, model_->rowCount());
    auto* bars = new QBarSet(tr("Accuracy %"));
    QStringList categories;
    for (const CharacterAccuracy& entry : accuracy) {
        const QString character(QChar(entry.character));
        auto* name = new QStandardItem(character);
        name->setData(character, Qt::UserRole);
        name->setEditable(false);
        auto* taken = new QStandardItem(takenFor(entry));
        taken->setData(takenFor(entry), Qt::UserRole);
        taken->setEditable(false);
        const int percent = scorePercent(entry.right, entry.sent);
        model_->appendRow({name, numberItem(double(entry.sent), QString::number(entry.sent)),
                           numberItem(double(entry.right), QString::number(entry.right)),
                           numberItem(entry.accuracy() * 100.0, QString::number(percent)), taken});
        *bars << percent;
        categories << character;
    }
    // Rows arrive weakest first; a header click sorts them otherwise.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    QChart* chart = characterChart_->chart();
    clearChart(chart);
    auto* series = new QBarSeries;
    series->append(bars);
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(categories);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setRange(0, 100);
    axisY->setTitleText(tr("% right"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    chart->setTitle(accuracy.empty() ? tr("No checks yet") : tr("Accuracy per character"));
    chart->legend()->hide();
}

void TCopyStatisticsWindow::fillCheckList() {
    checks_->setChecks(statistics_.checks());
    checkList_->resizeColumnsToContents();
    checkList_->scrollToBottom();
    removeButton_->setEnabled(false);
}

// The checks in order, numbered from 1: one check is a dot, and any number reads the same.
void TCopyStatisticsWindow::fillTimeChart(const std::vector<ScorePoint>& points) {
    std::vector<int> scores;
    scores.reserve(points.size());
    for (const ScorePoint& point : points)
        scores.push_back(point.score);
    const std::vector<double> trend = movingAverage(scores, kMovingAverageChecks);
    std::vector<ChartPoint> scoreLine;
    std::vector<ChartPoint> trendLine;
    for (std::size_t i = 0; i < points.size(); ++i) {
        scoreLine.push_back({double(i + 1), double(points[i].score)});
        trendLine.push_back({double(i + 1), trend[i]});
    }

    QChart* chart = timeChart_->chart();
    clearChart(chart);
    auto* axisX = new QValueAxis;
    axisX->setTitleText(tr("Check"));
    axisX->setLabelFormat(QStringLiteral("%d"));
    axisX->setTickType(QValueAxis::TicksDynamic);
    axisX->setTickAnchor(0);
    axisX->setTickInterval(double(checkNumberStep(points.size())));
    const double last = double(std::max<std::size_t>(points.size(), 1)) + 0.5;
    axisX->setRange(0.5, last);
    chart->addAxis(axisX, Qt::AlignBottom);
    QValueAxis* axisY = scoreAxis(chart);

    auto* scoreSeries = new QLineSeries;
    scoreSeries->setName(tr("Score of each check"));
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
    qint64 dayEnd = -1;
    for (const ScorePoint& point : points) {
        if (!drawableTime(point.timeMs))
            continue;
        if (point.timeMs < dayStart || point.timeMs >= dayEnd) {
            day = QDateTime::fromMSecsSinceEpoch(point.timeMs).date();
            dayStart = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
            dayEnd = QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
        }
        if (days.empty() || days.back().date != day)
            days.push_back({day});
        days.back().scoreSum += point.score;
        ++days.back().checks;
    }
    dayChart_->setVisible(days.size() >= 2);
    QChart* chart = dayChart_->chart();
    clearChart(chart);
    if (days.size() < 2)
        return;
    const auto noonOf = [](const QDate& day) {
        return QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch();
    };
    auto* axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("yyyy-MM-dd"));
    axisX->setTitleText(tr("Day"));
    const qint64 first = noonOf(days.front().date) - kDayMs / 2;
    const qint64 last = noonOf(days.back().date) + kDayMs / 2;
    axisX->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    axisX->setTickCount(int(std::min<std::size_t>(days.size() + 1, 8)));
    chart->addAxis(axisX, Qt::AlignBottom);
    QValueAxis* axisY = scoreAxis(chart);
    auto* means = new QLineSeries;
    means->setName(tr("Average score of the day"));
    means->setPointsVisible(days.size() <= kDottedChecks);
    for (QLineSeries* series : {means, readyLine(double(first), double(last))})
        addSeries(chart, series, axisX, axisY);
    QList<QPointF> meanPoints;
    for (const Day& each : days)
        meanPoints.append(
            QPointF(double(noonOf(each.date)), double(each.scoreSum) / double(each.checks)));
    means->replace(meanPoints);
    chart->setTitle(tr("Score of each day (%1 days)").arg(days.size()));
}

void TCopyStatisticsWindow::removeSelectedCheck() {
    const QModelIndexList rows = checkList_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.front().row();
    const CheckSummary check = checks_->check(row);
    const QString when = checks_->index(row, CheckListModel::kTime).data().toString();
    if (!confirmRemoval_ ||
        !confirmRemoval_(tr("Remove check %1 of %2 (score %3 %)? It will no longer count in any "
                            "total or chart.")
                             .arg(row + 1)
                             .arg(when)
                             .arg(check.score)))
        return;
    if (const std::optional<QString> failure = statistics_.removeCheck(check.id)) {
        exportStatus_->setText(tr("Not removed: %1").arg(*failure));
        return;
    }
    exportStatus_->setText(tr("Check %1 removed.").arg(row + 1));
    reload();
}

void TCopyStatisticsWindow::exportCsv() {
    const QString file = chooseExportFile_ ? chooseExportFile_() : QString();
    if (file.isEmpty())
        return;
    BackgroundJob job(this,
                      {tr("Export copy checks"),
                       tr("Exporting the checks to %1 …").arg(QFileInfo(file).fileName()),
                       tr("Cancel"), QStringLiteral("CopyExportProgress")},
                      500);
    // A program that ends meanwhile does not wait for the whole file.
    const QMetaObject::Connection quitting =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [&job] { job.cancel(); });
    const CsvExporter exporter = statistics_.csvExporter();
    CsvOutcome outcome;
    job.run([&](JobProgress& progress) {
        outcome = exporter(file, [&](long long written, long long total) {
            progress.report(total > 0 ? static_cast<double>(written) / static_cast<double>(total)
                                      : 1.0);
            return !progress.cancelled();
        });
        return outcome.result == CsvOutcome::Result::Written;
    });
    disconnect(quitting);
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
