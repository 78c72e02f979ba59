#pragma once

#include "copycheck/StatisticsReader.h"
#include "copycheck/StatisticsWindowModule.h"

#include <QWidget>

#include <functional>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTabWidget;

namespace copycheck {

inline constexpr int kMovingAverageChecks = 10;

class CheckListModel;
class SendingListModel;

} // namespace copycheck

// Accuracy per character (a sortable table and a bar chart, weakest first), the score of each
// check in order and of each day, the list of checks (any of which can be removed), and the
// export of all checks as CSV. The Sending page shows the same of the learner's sending checks,
// with their fist figures over time, a CSV export of its own, and whether the weak-character
// drill counts them. The program builds it from a module of its own with Qt Charts
// (copycheck/StatisticsWindowModule.h).
class TCopyStatisticsWindow : public QWidget, public copycheck::StatisticsView {
    Q_OBJECT
public:
    explicit TCopyStatisticsWindow(copycheck::StatisticsReader& statistics,
                                   QWidget* parent = nullptr);

    // A new window, as the module makes it.
    static TCopyStatisticsWindow* make(copycheck::StatisticsReader& statistics, QWidget* parent);

    QWidget& widget() override { return *this; }
    // Reads the statistics again and redraws; done on every show.
    void reload() override;

    // Asks where to write a CSV file (of either export); a file dialog unless replaced (tests).
    void setExportFileChooser(std::function<QString()> chooser);
    // Asks whether to remove a check, with the question given; a message box unless replaced.
    void setRemovalConfirmer(std::function<bool(const QString& question)> confirm);
    // Writes every check as CSV off the window's thread, with a progress dialog that can cancel.
    void exportCsv();
    // The same for the sending checks, into a file of their own.
    void exportSendingCsv();
    // Removes the check selected in the list, once confirmed.
    void removeSelectedCheck();
    void removeSelectedSendingCheck();

    QTableView& characterTable() { return *table_; }
    QChartView& characterChart() { return *characterChart_; }
    QWidget& timePage() { return *timePage_; }
    QChartView& timeChart() { return *timeChart_; }
    QChartView& dayChart() { return *dayChart_; }
    QTableView& checkList() { return *checkList_; }
    QTabWidget& tabs() { return *tabs_; }
    QWidget& sendingPage() { return *sendingPage_; }
    // The Sending page's controls, made when it is first shown or asked for.
    QTabWidget& sendingTabs();
    QTableView& sendingCharacterTable();
    QChartView& sendingCharacterChart();
    QChartView& sendingScoreChart();
    QChartView& sendingFistChart();
    QTableView& sendingCheckList();
    QCheckBox& sendingInDrillBox();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildSendingPage();
    void fillCharacters();
    void fillPageShown();
    void fillCheckList();
    void fillTimeChart(const std::vector<copycheck::ScorePoint>& points);
    void fillDayChart(const std::vector<copycheck::ScorePoint>& points);
    void fillSending();
    void fillSendingCharts(const std::vector<copycheck::SendingSummary>& checks);
    QString chooseExportFile(const QString& title, const QString& fileName);
    void exportWith(const copycheck::CsvExporter& exporter, const QString& title,
                    const QString& fileName);
    bool confirmRemoval(QTableView& list, int timeColumn, int score);

    copycheck::StatisticsReader& statistics_;
    std::function<QString()> chooseExportFile_;
    std::function<bool(const QString&)> confirmRemoval_;
    QTabWidget* tabs_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QChartView* characterChart_ = nullptr;
    QWidget* timePage_ = nullptr;
    QChartView* timeChart_ = nullptr;
    QChartView* dayChart_ = nullptr;
    QWidget* checksPage_ = nullptr;
    copycheck::CheckListModel* checks_ = nullptr;
    QTableView* checkList_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    QWidget* sendingPage_ = nullptr;
    QTabWidget* sendingTabs_ = nullptr;
    QStandardItemModel* sendingModel_ = nullptr;
    QTableView* sendingTable_ = nullptr;
    QChartView* sendingCharacterChart_ = nullptr;
    QChartView* sendingScoreChart_ = nullptr;
    QChartView* sendingFistChart_ = nullptr;
    copycheck::SendingListModel* sendingChecks_ = nullptr;
    QTableView* sendingList_ = nullptr;
    QPushButton* sendingRemoveButton_ = nullptr;
    QCheckBox* sendingInDrill_ = nullptr;
    bool timePageStale_ = true;
    bool checkListStale_ = true;
    bool sendingStale_ = true;
};
