#pragma once

#include "copycheck/SendingCheck.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace copycheck {

// A character over all checks.
struct CharacterAccuracy {
    char16_t character = 0;
    long long sent = 0;
    long long right = 0;
    std::map<char16_t, long long> copiedAs;
    double accuracy() const { return sent > 0 ? double(right) / double(sent) : 1.0; }
};

struct ScorePoint {
    std::int64_t timeMs = 0;
    int score = 0;
};

// One check as the statistics window lists it.
struct CheckSummary {
    std::int64_t id = 0; // the store's own key, for removing the check
    std::int64_t timeMs = 0;
    int score = 0;
    int source = 0; // field 1, 2 or 3; 0 for a practice file
    bool stopped = false;
    bool fromFile = false;
};

// One sending check as the statistics window lists and charts it.
struct SendingSummary {
    std::int64_t id = 0; // the store's own key among the sending checks, for removing it
    std::int64_t timeMs = 0;
    int score = 0;
    int keyMode = 0;
    double keyWpm = 0;
    FistFigures fist;
};

// How a CSV export ended.
struct CsvOutcome {
    enum class Result { Written, Cancelled, Failed };
    Result result = Result::Written;
    QString error; // why it failed
};

// Told how many checks of how many are written; returns false to cancel.
using CsvProgress = std::function<bool(long long written, long long total)>;
// Writes every check to `file`; safe to run on any thread, and independent of the store it came
// from once made.
using CsvExporter = std::function<CsvOutcome(const QString& file, const CsvProgress& progress)>;

// What the statistics window reads. Its calls are virtual, so that the window, built into a
// module of its own, reaches the store without linking it.
class StatisticsReader {
public:
    virtual ~StatisticsReader() = default;

    // Every character ever checked, weakest first.
    virtual std::vector<CharacterAccuracy> characterAccuracy() = 0;
    // One point per check, oldest first.
    virtual std::vector<ScorePoint> scoresOverTime() = 0;
    // Every check, in the same order.
    virtual std::vector<CheckSummary> checks() = 0;
    // Removes the check with this id from everything the store reports; on failure returns the
    // reason.
    virtual std::optional<QString> removeCheck(std::int64_t id) = 0;
    // An export of every check as it stands now, to be run off the window's thread.
    virtual CsvExporter csvExporter() = 0;

    // The learner's sending checks, as above: each character keyed (copiedAs: what it was read
    // as), weakest first; every sending check, oldest first; removal; export.
    virtual std::vector<CharacterAccuracy> sendingAccuracy() = 0;
    virtual std::vector<SendingSummary> sendingChecks() = 0;
    virtual std::optional<QString> removeSendingCheck(std::int64_t id) = 0;
    virtual CsvExporter sendingCsvExporter() = 0;

    // Whether the weak-character drill weighs the characters keyed wrong as well as those copied
    // wrong: the learner's choice, shared by the windows over the store.
    virtual bool sendingInDrill() const = 0;
    virtual void setSendingInDrill(bool on) = 0;
};

} // namespace copycheck
