#pragma once

#include "copycheck/CheckRecord.h"
#include "copycheck/CopyProgress.h"
#include "copycheck/SendingCheck.h"
#include "copycheck/StatisticsReader.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace copycheck {

// Which checks the weak-character drill counts.
enum class DrillCounts { CopyOnly, CopyAndSending };

// The checks in an SQLite file (Qt SQL), one connection per store, on the thread that made it.
// The file and its folder are made on first use; the schema carries its version in
// PRAGMA user_version and is migrated forward, never back. Only a regular file (or a link to one)
// is opened, and a file this program did not write, or wrote in a schema it does not know, is
// left exactly as it is. When the file cannot take a check (locked, read-only, corrupt, foreign,
// or written by a newer version of the program) the check stays in memory for this run, counts
// in every query, is written with the next check that can be, and the problem is reported once.
class CopyStatistics : public StatisticsReader {
public:
    using ProblemReporter = std::function<void(const QString& message)>;

    static constexpr int kSchemaVersion = 4;

    explicit CopyStatistics(QString databasePath, ProblemReporter reportProblem = {});
    ~CopyStatistics() override;
    CopyStatistics(const CopyStatistics&) = delete;
    CopyStatistics& operator=(const CopyStatistics&) = delete;

    // The user's data folder for this program, file "copy-statistics.sqlite".
    static QString defaultPath();

    // True when the check is in the file, false when it is kept in memory.
    bool store(const CheckRecord& check);
    // The same for a sending check.
    bool storeSending(const SendingCheck& check);

    std::vector<CharacterAccuracy> characterAccuracy() override;
    std::vector<ScorePoint> scoresOverTime() override;
    std::vector<CheckSummary> checks() override;
    std::optional<QString> removeCheck(std::int64_t id) override;
    CsvExporter csvExporter() override;
    std::vector<CharacterAccuracy> sendingAccuracy() override;
    std::vector<SendingSummary> sendingChecks() override;
    std::optional<QString> removeSendingCheck(std::int64_t id) override;
    CsvExporter sendingCsvExporter() override;
    // Kept for this store only: the windows keep it across runs.
    bool sendingInDrill() const override { return sendingInDrill_; }
    void setSendingInDrill(bool on) override { sendingInDrill_ = on; }

    // Sent and right counts per character over the checks since `sinceMs`: the copy checks, and
    // the sending checks' characters keyed and keyed right when asked for.
    std::map<char16_t, CharacterCounts> recentCounts(std::int64_t sinceMs,
                                                     DrillCounts counted = DrillCounts::CopyOnly);
    // The latest checks of the session's characters (sends of fields 1 and 2), oldest first.
    std::vector<SessionCheck> latestSessionChecks(int session, int count = kReadyChecks);

    const QString& path() const { return path_; }
    // Counts every check stored or removed: what was read before a change is stale after it.
    std::uint64_t changes() const { return changes_; }
    bool keepsChecksInMemory() const {
        return !unsaved_.empty() || !unsavedSending_.empty() || !fileUsable_;
    }

private:
    struct UnsavedCheck {
        std::int64_t id; // negative: never one of the file's
        CheckRecord check;
    };
    struct UnsavedSending {
        std::int64_t id;
        SendingCheck check;
    };
    // A kind of check's three tables, by their names in a schema.
    struct Tables {
        const char* checks;
        const char* characters;
        const char* confusions;
    };

    bool ensureOpen();
    std::optional<QString> openFile();
    void openInMemory();
    std::optional<QString> createOrMigrate();
    bool attachUnsaved();
    std::optional<QString> insertChecks(const QString& schema,
                                        const std::vector<UnsavedCheck>& checks);
    std::optional<QString> insertSending(const QString& schema,
                                         const std::vector<UnsavedSending>& checks);
    std::vector<CharacterAccuracy> accuracyFrom(const char* totals, const char* confusionTotals);
    std::optional<QString> removeFrom(const Tables& tables, std::int64_t id);
    bool saveUnsaved();
    void giveUp(const QString& why);
    void reportOnce(const QString& what);
    QSqlDatabase database() const;

    QString path_;
    QString connectionName_;
    ProblemReporter reportProblem_;
    bool opened_ = false;
    bool fileUsable_ = false;
    bool reported_ = false;
    std::int64_t nextUnsavedId_ = -1;
    std::uint64_t changes_ = 0;
    // Kept in the connection's in-memory schema "unsaved" as well, which every query reads
    // beside the file's tables.
    std::vector<UnsavedCheck> unsaved_;
    std::vector<UnsavedSending> unsavedSending_;
    bool sendingInDrill_ = false;
};

} // namespace copycheck
