#pragma once

#include "copycheck/CopyAlignment.h"
#include "copycheck/CopyProgress.h"
#include "copycheck/StatisticsReader.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QSqlDatabase;

namespace copycheck {

// One check as it is kept: when, at what speeds, of what, and what each character came to.
struct CheckRecord {
    std::int64_t timeMs = 0; // milliseconds since the epoch, UTC
    double speed = 0;        // the keyer's speed and effective (spaced) speed, words per minute
    double effectiveSpeed = 0;
    std::u16string characterSet;
    int source = 0;  // field 1, 2 or 3
    int session = 0; // the lesson session set when it was sent, 0 for none
    int score = 0;
    int sentCount = 0;
    int rightCount = 0;
    std::map<char16_t, CharacterTally> characters;
};

// The checks in an SQLite file (Qt SQL), one connection per store, on the thread that made it.
// The file and its folder are made on first use; the schema carries its version in
// PRAGMA user_version and is migrated forward, never back. When the file cannot take a check
// (locked, read-only, corrupt, or written by a newer version of the program) the check stays in
// memory for this run, counts in every query, is written with the next check that can be, and
// the problem is reported once.
class CopyStatistics : public StatisticsReader {
public:
    using ProblemReporter = std::function<void(const QString& message)>;

    static constexpr int kSchemaVersion = 2;

    explicit CopyStatistics(QString databasePath, ProblemReporter reportProblem = {});
    ~CopyStatistics() override;
    CopyStatistics(const CopyStatistics&) = delete;
    CopyStatistics& operator=(const CopyStatistics&) = delete;

    // The user's data folder for this program, file "copy-statistics.sqlite".
    static QString defaultPath();

    // True when the check is in the file, false when it is kept in memory.
    bool store(const CheckRecord& check);

    std::vector<CharacterAccuracy> characterAccuracy() override;
    std::vector<ScorePoint> scoresOverTime() override;
    // Sent and right counts per character over the checks since `sinceMs`.
    std::map<char16_t, CharacterCounts> recentCounts(std::int64_t sinceMs);
    // The latest checks of the session's characters (fields 1 and 2), oldest first.
    std::vector<SessionCheck> latestSessionChecks(int session, int count = kReadyChecks);
    std::optional<QString> exportCsv(const QString& file) override;

    const QString& path() const { return path_; }
    bool keepsChecksInMemory() const { return !unsaved_.empty() || !usable_; }

private:
    bool ensureOpen();
    bool migrate(int fromVersion);
    bool writeChecks(const std::vector<CheckRecord>& checks);
    void giveUp(const QString& why);
    void reportOnce(const QString& what);
    QSqlDatabase database() const;

    QString path_;
    QString connectionName_;
    ProblemReporter reportProblem_;
    bool opened_ = false;
    bool usable_ = false;
    bool reported_ = false;
    std::vector<CheckRecord> unsaved_;
};

} // namespace copycheck
