#include "copycheck/CopyStatisticsWindow.h"

#include "copycheck/CopyProgress.h"
#include "copycheck/StatisticsReader.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace copycheck {

namespace {

// Wider than any chart is likely to be drawn, in pixels.
constexpr std::size_t kDrawnSpans = 1500;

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

int wholePercent(const CharacterAccuracy& entry) {
    return static_cast<int>(std::floor(entry.accuracy() * 100.0 + 1e-9));
}

QChartView* makeChartView(const QString& objectName, const QString& accessibleName) {
    auto* view = new QChartView(new QChart());
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMinimumSize(480, 260);
    return view;
}

} // namespace

CopyStatisticsWindow* CopyStatisticsWindow::make(StatisticsReader& statistics, QWidget* parent) {
    return new CopyStatisticsWindow(statistics, parent);
}

CopyStatisticsWindow::CopyStatisticsWindow(StatisticsReader& statistics, QWidget* parent)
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
    timeChart_ = makeChartView(QStringLiteral("CopyTimeChart"), tr("Accuracy over time"));

    auto* characters = new QWidget;
    auto* charactersLayout = new QHBoxLayout(characters);
    charactersLayout->addWidget(table_, 1);
    charactersLayout->addWidget(characterChart_, 1);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("CopyStatisticsTabs"));
    tabs_->addTab(characters, tr("&Characters"));
    tabs_->addTab(timeChart_, tr("&Over time"));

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

    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (timeChartStale_ && tabs_->currentWidget() == timeChart_)
            fillTimeChart();
    });
    connect(exportButton, &QPushButton::clicked, this, &CopyStatisticsWindow::exportCsv);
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
    resize(1000, 480);
}

void CopyStatisticsWindow::setExportFileChooser(std::function<QString()> chooser) {
    chooseExportFile_ = std::move(chooser);
}

void CopyStatisticsWindow::showEvent(QShowEvent* event) {
    reload();
    QWidget::showEvent(event);
}

void CopyStatisticsWindow::reload() {
    fillCharacters();
    // The time chart may hold a point for each of many thousand checks: it is read and drawn
    // when its page is looked at.
    timeChartStale_ = true;
    if (tabs_->currentWidget() == timeChart_)
        fillTimeChart();
}

void CopyStatisticsWindow::fillCharacters() {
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
        const int percent = wholePercent(entry);
        model_->appendRow({name, numberItem(double(entry.sent), QString::number(entry.sent)),
                           numberItem(double(entry.right), QString::number(entry.right)),
                           numberItem(entry.accuracy() * 100.0, QString::number(percent)), taken});
        *bars << percent;
        categories << character;
    }
    // Rows arrive weakest first; a header click sorts them otherwise.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    QChart* chart = characterChart_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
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

void CopyStatisticsWindow::fillTimeChart() {
    const std::vector<ScorePoint> points = statistics_.scoresOverTime();
    std::vector<int> scores;
    scores.reserve(points.size());
    for (const ScorePoint& point : points)
        scores.push_back(point.score);
    const std::vector<double> trend = movingAverage(scores, kMovingAverageChecks);
    std::vector<ChartPoint> scoreLine;
    std::vector<ChartPoint> trendLine;
    scoreLine.reserve(points.size());
    trendLine.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        scoreLine.push_back({double(points[i].timeMs), double(points[i].score)});
        trendLine.push_back({double(points[i].timeMs), trend[i]});
    }
    const auto drawable = [](const std::vector<ChartPoint>& line) {
        QList<QPointF> list;
        for (const ChartPoint& point : pointsForDrawing(line, kDrawnSpans))
            list.append(QPointF(point.x, point.y));
        return list;
    };
    const QList<QPointF> scorePoints = drawable(scoreLine);
    const QList<QPointF> trendPoints = drawable(trendLine);

    QChart* chart = timeChart_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    auto* scoreSeries = new QLineSeries;
    scoreSeries->setName(tr("Score of each check"));
    auto* trendSeries = new QLineSeries;
    trendSeries->setName(tr("Average of the last %1 checks").arg(kMovingAverageChecks));
    QPen trendPen(Qt::darkRed);
    trendPen.setWidth(3);
    trendSeries->setPen(trendPen);
    chart->addSeries(scoreSeries);
    chart->addSeries(trendSeries);

    auto* axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("yyyy-MM-dd"));
    axisX->setTitleText(tr("Date"));
    if (!points.empty()) {
        // One day either side keeps a single check, or a single day, in view.
        const qint64 day = 24 * 3600 * 1000;
        axisX->setRange(QDateTime::fromMSecsSinceEpoch(points.front().timeMs - day),
                        QDateTime::fromMSecsSinceEpoch(points.back().timeMs + day));
    }
    chart->addAxis(axisX, Qt::AlignBottom);
    auto* axisY = new QValueAxis;
    axisY->setRange(0, 100);
    axisY->setTitleText(tr("Score %"));
    chart->addAxis(axisY, Qt::AlignLeft);
    for (QLineSeries* series : {scoreSeries, trendSeries}) {
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    }
    // The points go in last, once the axes stand, so that their geometry is laid out once.
    scoreSeries->replace(scorePoints);
    trendSeries->replace(trendPoints);
    timeChartStale_ = false;
    chart->setTitle(points.empty() ? tr("No checks yet")
                                   : tr("Accuracy over time (%1 checks)").arg(points.size()));
}

void CopyStatisticsWindow::exportCsv() {
    const QString file = chooseExportFile_ ? chooseExportFile_() : QString();
    if (file.isEmpty())
        return;
    const std::optional<QString> failure = statistics_.exportCsv(file);
    exportStatus_->setText(failure ? tr("Not exported: %1").arg(*failure)
                                   : tr("Exported to %1").arg(QDir::toNativeSeparators(file)));
}

} // namespace copycheck
