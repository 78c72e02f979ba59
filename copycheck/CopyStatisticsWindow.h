#pragma once

#include "copycheck/StatisticsWindowModule.h"

#include <QWidget>

#include <functional>

class QChartView;
class QLabel;
class QStandardItemModel;
class QTableView;
class QTabWidget;

namespace copycheck {

class StatisticsReader;

inline constexpr int kMovingAverageChecks = 10;

// Accuracy per character (a sortable table and a bar chart, weakest first) and over time (one
// point per check with a moving average), and the export of all checks as CSV. The program
// builds it from a module of its own with Qt Charts (copycheck/StatisticsWindowModule.h).
class CopyStatisticsWindow : public QWidget, public StatisticsView {
    Q_OBJECT
public:
    explicit CopyStatisticsWindow(StatisticsReader& statistics, QWidget* parent = nullptr);

    // A new window, as the module makes it.
    static CopyStatisticsWindow* make(StatisticsReader& statistics, QWidget* parent);

    QWidget& widget() override { return *this; }
    // Reads the statistics again and redraws; done on every show.
    void reload() override;

    // Asks where to write the CSV file; a file dialog unless replaced (tests).
    void setExportFileChooser(std::function<QString()> chooser);
    void exportCsv();

    QTableView& characterTable() { return *table_; }
    QChartView& characterChart() { return *characterChart_; }
    QChartView& timeChart() { return *timeChart_; }
    QTabWidget& tabs() { return *tabs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillCharacters();
    void fillTimeChart();

    StatisticsReader& statistics_;
    std::function<QString()> chooseExportFile_;
    QTabWidget* tabs_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QChartView* characterChart_ = nullptr;
    QChartView* timeChart_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    bool timeChartStale_ = true;
};

} // namespace copycheck
