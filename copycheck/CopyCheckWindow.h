#pragma once

// The copy check window: the learner types what they heard, "Check" (Ctrl+Return) marks it
// against what was sent, scores it, and stores the result for the statistics.
//
// How the program wires it (app/MarlekWindows.cpp):
//   TCopyCheckWindow copyCheckWindow(nullptr, files.copyStatistics);  // the statistics file
//   // every send of field 1, 2 or 3 goes through the practice hooks:
//   form1.setPracticeHooks({
//       .sent = [&](const practice::SentPractice& sent) {  // without opener and end sign
//           copyCheckWindow.recordSend(sent.field, sent.text, sent.characterSet,
//                                      form1.currentSession());              // 0: none
//           if (sent.cutShort)                                 // the keyer refused the rest
//               copyCheckWindow.keyingStopped(0);
//       },
//       .drawWeights = [&](std::u16string_view set) {        // the group senders' draw
//           return copyCheckWindow.drillOn() ? copyCheckWindow.drillWeights(set)
//                                            : std::vector<double>();       // empty: uniform
//       },
//       // Stop: how much at the end of the recorded sends' texts was never keyed.
//       .stopped = [&](std::uint64_t unkeyed) { copyCheckWindow.keyingStopped(unkeyed); }, …});
//   copyCheckWindow.setKeyerSpeedsReader([] { return copycheck::KeyerSpeeds{wpm, effective}; });
//   copyCheckWindow.setNextSessionHandler([&](int session, bool startThereNextTime) { … });
//   // the sending window's checks, into the same store (the drill and an open statistics
//   // window see them at once):
//   sendingWindow.setCheckStore([&](const copycheck::SendingCheck& check) {
//       copyCheckWindow.recordSendingCheck(check); });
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

#include <cstddef>
#include <cstdint>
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

    // Stores a sending check in this window's statistics, and redraws the statistics window if
    // it is open; true when the check is in the file, false when it is kept in memory.
    bool recordSendingCheck(const copycheck::SendingCheck& check);

    // Whether the "drill weak characters" box is ticked (kept across runs).
    bool drillOn() const;
    // One draw weight per position of `set`, 1 to 4, from the last 30 days' error rates: of the
    // copy checks, and of the sending checks too when the learner ticked that in the statistics.
    std::vector<double> drillWeights(std::u16string_view set) const;

    // The last `unkeyedSymbols` characters of the recorded sends (one symbol per character of
    // their texts, CR and LF each one) were never fully keyed: keying was stopped. The latest
    // sends are cut to what was keyed, a send with nothing keyed is dropped, and what is left
    // is checked and stored as stopped. 0 marks a send stopped between two characters.
    void keyingStopped(std::size_t unkeyedSymbols);

    // Called with the next session's number when the learner accepts the offer of it, and
    // whether they want the program to start in it next time (a check box, ticked at first).
    void setNextSessionHandler(std::function<void(int session, bool startThereNextTime)> handler);
    // Asks for the practice file to check against; a file dialog unless replaced (tests).
    void setPracticeFileChooser(std::function<QString()> chooser);
    // Checks the copy against the text file written beside a practice sound file.
    void checkAgainstPracticeFile();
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
        int source = 0; // 0 for a practice file
        int session = 0;
        std::u16string sent;
        std::u16string characterSet;
        copycheck::KeyerSpeeds speeds;
        bool stored = false;
        bool stopped = false;
        QString practiceFile; // the file's name when checked against one
    };

    PendingSend* pending();
    void buildControls();
    void startCopy();
    void showPendingSend();
    void checkCopy();
    void storeCheck(PendingSend& send, const copycheck::CopyAlignment& alignment);
    void offerNextSessionIfReady(const PendingSend& send);
    void acceptNextSession();
    void showStorageProblem(const QString& message);
    void showStatistics();

    std::unique_ptr<copycheck::CopyStatistics> statistics_;
    // The latest sends, oldest first, as far as keying might still cut them short; the last is
    // the one checked unless a practice file was picked after it.
    std::vector<PendingSend> sends_;
    std::optional<PendingSend> practiceFile_;
    mutable std::optional<std::map<char16_t, copycheck::CharacterCounts>> recentCounts_;
    mutable std::uint64_t recentCountsAt_ = 0; // the store's changes() when they were read
    mutable copycheck::DrillCounts recentCountsOf_ = copycheck::DrillCounts::CopyOnly;
    std::function<void(int, bool)> nextSessionHandler_;
    std::function<QString()> choosePracticeFile_;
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
    QCheckBox* startThereNextTime_ = nullptr;
    QPushButton* practiceFileButton_ = nullptr;
    QLabel* storageStatus_ = nullptr;
    copycheck::StatisticsView* statisticsWindow_ = nullptr;
};
