#pragma once

// The copy check window: the learner types what they heard, "Check" (Ctrl+Return) marks it
// against what was sent, scores it, and stores the result for the statistics.
//
// What the main window does with it:
//   TCopyCheckWindow copyCheck(parent);               // statistics in the user's data folder
//   copyCheck.setKeyerSpeedsReader([] { return copycheck::KeyerSpeeds{speed, effective}; });
//   copyCheck.setNextSessionHandler([this](int session) { /* the Session menu's handler */ });
//   QObject::connect(&copyCheck, &TCopyCheckWindow::storageProblem, …);   // optional
//   // after every send of field 1, 2 or 3 (the text without opener and end sign):
//   copyCheck.recordSend(1, groups, field1Set, currentSession);          // session 0: none
//   // in the group senders of fields 1 and 2:
//   if (copyCheck.drillOn())
//       practice::composeGroups(count, set, separator, copyCheck.drillWeights(set), draw, put);
//   else
//       practice::composeGroups(count, set, separator, draw, put);        // unchanged
//
// The speeds are read when a send is recorded. A statistics file that cannot be written is
// reported once through storageProblem and shown in the window; the checks of the run stay in
// memory and count in everything the window shows.
//
// The window keeps every send from the start, but builds its controls when it is first shown:
// many sessions never open it.

#include "copycheck/CopyStatistics.h"
#include "copycheck/StatisticsWindowModule.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace copycheck {

struct KeyerSpeeds {
    double speed = 0;          // words per minute
    double effectiveSpeed = 0; // with the spacing stretched
};

// The marked sent text as rich text, readable without colour through its brackets.
QString resultHtml(const CopyAlignment& alignment);

} // namespace copycheck

class TCopyCheckWindow : public QWidget {
    Q_OBJECT
public:
    // The statistics window is made by `makeStatisticsWindow` when first opened: by default from
    // the program's module.
    explicit TCopyCheckWindow(
        QWidget* parent = nullptr,
        const QString& databasePath = copycheck::CopyStatistics::defaultPath(),
        copycheck::StatisticsWindowMaker makeStatisticsWindow =
            copycheck::statisticsWindowFromModule());
    ~TCopyCheckWindow() override;

    // Keeps what was just sent (hidden until checked) and clears the copy. `source` is the field
    // (1, 2 or 3); `session` the lesson session set at the time, 0 for none. A text with nothing
    // but white space is not kept.
    void recordSend(int source, std::u16string sentText, std::u16string characterSet, int session);

    // Whether the "drill weak characters" box is ticked (kept across runs).
    bool drillOn() const;
    // One draw weight per position of `set`, 1 to 4, from the last 30 days' error rates.
    std::vector<double> drillWeights(std::u16string_view set) const;

    // Called with the next session's number when the learner accepts the offer of it.
    void setNextSessionHandler(std::function<void(int session)> handler);
    // Asked for the keyer's speeds when a send is recorded; without it they are stored as 0.
    void setKeyerSpeedsReader(std::function<copycheck::KeyerSpeeds()> reader);

    copycheck::CopyStatistics& statistics() { return *statistics_; }
    copycheck::StatisticsView& statisticsWindow();

    void setVisible(bool visible) override;

Q_SIGNALS:
    // The statistics file cannot be used or written; said once per run.
    void storageProblem(const QString& message);

private:
    struct PendingSend {
        int source = 0;
        int session = 0;
        std::u16string sent;
        std::u16string characterSet;
        copycheck::KeyerSpeeds speeds;
        bool stored = false;
    };

    void buildControls();
    void showPendingSend();
    void checkCopy();
    void storeCheck(PendingSend& send, const copycheck::CopyAlignment& alignment);
    void offerNextSessionIfReady(const PendingSend& send);
    void acceptNextSession();
    void showStorageProblem(const QString& message);
    void showStatistics();

    std::unique_ptr<copycheck::CopyStatistics> statistics_;
    std::optional<PendingSend> pending_;
    mutable std::optional<std::map<char16_t, copycheck::CharacterCounts>> recentCounts_;
    std::function<void(int)> nextSessionHandler_;
    std::function<copycheck::KeyerSpeeds()> keyerSpeeds_;
    copycheck::StatisticsWindowMaker makeStatisticsWindow_;
    int offeredSession_ = 0;
    bool drillOn_ = false;
    QString storageMessage_;

    QLabel* status_ = nullptr;
    QPlainTextEdit* copyEdit_ = nullptr;
    QPushButton* checkButton_ = nullptr;
    QLabel* score_ = nullptr;
    QTextBrowser* result_ = nullptr;
    QCheckBox* drill_ = nullptr;
    QPushButton* statisticsButton_ = nullptr;
    QFrame* progressOffer_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* nextSessionButton_ = nullptr;
    QLabel* storageStatus_ = nullptr;
    copycheck::StatisticsView* statisticsWindow_ = nullptr;
};
