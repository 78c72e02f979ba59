/*
 * Keeps the results of copy checks and sending checks in an SQLite file and works out accuracy,
 * confusions, score lists and CSV exports from them. The first call that needs data opens the file
 * and brings its schema up to date, or falls back to a database in memory; either way a second
 * in-memory schema, "unsaved", is attached for checks the file has not taken. A stored check goes
 * into "unsaved" and a matching vector first, then one transaction moves all waiting checks into
 * the file. Queries cover both places, mostly through temporary views, so results do not depend on
 * whether saving worked. The methods share one named connection and the flag that says whether the
 * file is usable.
 */
#include "copycheck/CopyStatistics.h"

#include "copycheck/CsvExport.h"
#include "widgets/SettingsFilePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace copycheck {

namespace {

// A file another program holds is waited for briefly, not for Qt's five seconds; creating the
// schema, which another instance may be doing at the same moment, is tried again for longer.
constexpr char kBusyTimeout[] = "QSQLITE_BUSY_TIMEOUT=200";
// BEGIN IMMEDIATE waits up to the 200 ms busy timeout on each try, so 25 tries give another
// instance about five seconds to finish making the schema.
constexpr int kSchemaAttempts = 25;
// SQLite's result code SQLITE_BUSY, as text because QSqlError::nativeErrorCode() returns a string.
constexpr char kSqliteBusy[] = "5";

// A character is stored as a text of one UTF-16 unit; characterOf() is the way back, so the two
// must change together.
QString characterText(char16_t character) { return QString(QChar(character)); }

// An empty or NULL column becomes 0, since front() may not be called on an empty string. Of a
// longer text only the first UTF-16 unit counts.
char16_t characterOf(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? char16_t(0) : text.front().unicode();
}

// The length is passed because a string_view need not end in a zero.
QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// What the statistics window reads of a sending check, in this order.
constexpr char kSendingSummaryColumns[] =
    "id, time_ms, score, key_mode, key_wpm, fist_wpm, dit_dah_ratio, element_space, "
    "character_space, word_space, evenness_percent";

// A fist figure with nothing to measure (NaN) is kept as NULL, and read back as NaN.
QVariant figureValue(double figure) { return std::isnan(figure) ? QVariant() : QVariant(figure); }
double figureOf(const QVariant& value) {
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

// Binds `values` in order and runs the prepared query; on failure returns why.
std::optional<QString> run(QSqlQuery& query, const QVariantList& values) {
    // Positions count from 0 in the order of the question marks, so a caller's list must follow
    // the column list of its INSERT exactly. Binding again replaces the earlier values, which lets
    // one prepared query serve many rows.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (query.exec())
        return std::nullopt;
    return query.lastError().text();
}

// Each step takes the schema from the version before it to its own number.
const std::array<QStringList, CopyStatistics::kSchemaVersion>& migrationSteps() {
    // The place in the array is the version a step starts from: steps[2] takes a file from version
    // 2 to version 3. A file that has passed a step does not run it again, so a schema change
    // needs a new step at the end and a higher kSchemaVersion; editing an old step would leave
    // existing files without the change. openInMemory() runs the same steps from the first one.
    static const std::array<QStringList, CopyStatistics::kSchemaVersion> steps{{
        {
            QStringLiteral("CREATE TABLE checks (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
                           "speed REAL NOT NULL, effective_speed REAL NOT NULL, "
                           "character_set TEXT NOT NULL, source INTEGER NOT NULL, "
                           "score INTEGER NOT NULL, sent_count INTEGER NOT NULL, "
                           "right_count INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE check_characters (check_id INTEGER NOT NULL "
                           "REFERENCES checks(id), character TEXT NOT NULL, "
                           "sent_count INTEGER NOT NULL, right_count INTEGER NOT NULL, "
                           "PRIMARY KEY (check_id, character)) WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE check_confusions (check_id INTEGER NOT NULL "
                           "REFERENCES checks(id), character TEXT NOT NULL, "
                           "copied_as TEXT NOT NULL, count INTEGER NOT NULL, "
                           "PRIMARY KEY (check_id, character, copied_as)) WITHOUT ROWID"),
        },
        {
            // The session a check belongs to, for lesson progress; totals per character so the
            // statistics open at once however many checks there are.
            QStringLiteral("ALTER TABLE checks ADD COLUMN session INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("CREATE INDEX checks_by_time ON checks (time_ms)"),
            QStringLiteral("CREATE INDEX checks_by_session ON checks (session, time_ms)"),
            QStringLiteral("CREATE TABLE character_totals (character TEXT PRIMARY KEY, "
                           "sent_count INTEGER NOT NULL, right_count INTEGER NOT NULL) "
                           "WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE confusion_totals (character TEXT NOT NULL, "
                           "copied_as TEXT NOT NULL, count INTEGER NOT NULL, "
                           "PRIMARY KEY (character, copied_as)) WITHOUT ROWID"),
        },
        {
            // Whether a send was cut short, and checks against practice files.
            QStringLiteral("ALTER TABLE checks ADD COLUMN stopped INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE checks ADD COLUMN from_file INTEGER NOT NULL DEFAULT 0"),
            // The totals follow the rows they sum, whoever adds or removes them: kept by the file
            // itself, and made exact once from the rows.
            QStringLiteral("CREATE TRIGGER character_added AFTER INSERT ON check_characters BEGIN "
                           "INSERT INTO character_totals (character, sent_count, right_count) "
                           "VALUES (NEW.character, NEW.sent_count, NEW.right_count) "
                           "ON CONFLICT (character) DO UPDATE SET "
                           "sent_count = sent_count + excluded.sent_count, "
                           "right_count = right_count + excluded.right_count; END"),
            QStringLiteral("CREATE TRIGGER character_removed AFTER DELETE ON check_characters "
                           "BEGIN UPDATE character_totals SET "
                           "sent_count = sent_count - OLD.sent_count, "
                           "right_count = right_count - OLD.right_count "
                           "WHERE character = OLD.character; "
                           "DELETE FROM character_totals WHERE character = OLD.character "
                           "AND sent_count <= 0; END"),
            QStringLiteral("CREATE TRIGGER confusion_added AFTER INSERT ON check_confusions BEGIN "
                           "INSERT INTO confusion_totals (character, copied_as, count) "
                           "VALUES (NEW.character, NEW.copied_as, NEW.count) "
                           "ON CONFLICT (character, copied_as) DO UPDATE SET "
                           "count = count + excluded.count; END"),
            QStringLiteral("CREATE TRIGGER confusion_removed AFTER DELETE ON check_confusions "
                           "BEGIN UPDATE confusion_totals SET count = count - OLD.count "
                           "WHERE character = OLD.character AND copied_as = OLD.copied_as; "
                           "DELETE FROM confusion_totals WHERE character = OLD.character "
                           "AND copied_as = OLD.copied_as AND count <= 0; END"),
            QStringLiteral("DELETE FROM character_totals"),
            QStringLiteral("INSERT INTO character_totals SELECT character, SUM(sent_count), "
                           "SUM(right_count) FROM check_characters GROUP BY character"),
            QStringLiteral("DELETE FROM confusion_totals"),
            QStringLiteral("INSERT INTO confusion_totals SELECT character, copied_as, SUM(count) "
                           "FROM check_confusions GROUP BY character, copied_as"),
        },
        {
            // The learner's sending checks, beside the copy checks and kept the same way: rows
            // per character (keyed_as: what a character was read as), totals kept by triggers.
            // A speed or fist figure with nothing to measure is NULL.
            QStringLiteral("CREATE TABLE sending_checks (id INTEGER PRIMARY KEY, "
                           "time_ms INTEGER NOT NULL, key_mode INTEGER NOT NULL, "
                           "key_wpm REAL, expected TEXT NOT NULL, decoded TEXT NOT NULL, "
                           "score INTEGER NOT NULL, sent_count INTEGER NOT NULL, "
                           "right_count INTEGER NOT NULL, fist_wpm REAL, dit_dah_ratio REAL, "
                           "element_space REAL, character_space REAL, word_space REAL, "
                           "evenness_percent REAL)"),
            QStringLiteral("CREATE INDEX sending_checks_by_time ON sending_checks (time_ms)"),
            QStringLiteral("CREATE TABLE sending_characters (check_id INTEGER NOT NULL "
                           "REFERENCES sending_checks(id), character TEXT NOT NULL, "
                           "sent_count INTEGER NOT NULL, right_count INTEGER NOT NULL, "
                           "PRIMARY KEY (check_id, character)) WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE sending_confusions (check_id INTEGER NOT NULL "
                           "REFERENCES sending_checks(id), character TEXT NOT NULL, "
                           "keyed_as TEXT NOT NULL, count INTEGER NOT NULL, "
                           "PRIMARY KEY (check_id, character, keyed_as)) WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE sending_character_totals (character TEXT PRIMARY KEY, "
                           "sent_count INTEGER NOT NULL, right_count INTEGER NOT NULL) "
                           "WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE sending_confusion_totals (character TEXT NOT NULL, "
                           "keyed_as TEXT NOT NULL, count INTEGER NOT NULL, "
                           "PRIMARY KEY (character, keyed_as)) WITHOUT ROWID"),
            QStringLiteral("CREATE TRIGGER sending_character_added AFTER INSERT ON "
                           "sending_characters BEGIN "
                           "INSERT INTO sending_character_totals (character, sent_count, "
                           "right_count) VALUES (NEW.character, NEW.sent_count, NEW.right_count) "
                           "ON CONFLICT (character) DO UPDATE SET "
                           "sent_count = sent_count + excluded.sent_count, "
                           "right_count = right_count + excluded.right_count; END"),
            QStringLiteral("CREATE TRIGGER sending_character_removed AFTER DELETE ON "
                           "sending_characters BEGIN UPDATE sending_character_totals SET "
                           "sent_count = sent_count - OLD.sent_count, "
                           "right_count = right_count - OLD.right_count "
                           "WHERE character = OLD.character; "
                           "DELETE FROM sending_character_totals WHERE character = OLD.character "
                           "AND sent_count <= 0; END"),
            QStringLiteral("CREATE TRIGGER sending_confusion_added AFTER INSERT ON "
                           "sending_confusions BEGIN "
                           "INSERT INTO sending_confusion_totals (character, keyed_as, count) "
                           "VALUES (NEW.character, NEW.keyed_as, NEW.count) "
                           "ON CONFLICT (character, keyed_as) DO UPDATE SET "
                           "count = count + excluded.count; END"),
            QStringLiteral("CREATE TRIGGER sending_confusion_removed AFTER DELETE ON "
                           "sending_confusions BEGIN UPDATE sending_confusion_totals SET "
                           "count = count - OLD.count "
                           "WHERE character = OLD.character AND keyed_as = OLD.keyed_as; "
                           "DELETE FROM sending_confusion_totals WHERE character = OLD.character "
                           "AND keyed_as = OLD.keyed_as AND count <= 0; END"),
        },
    }};
    return steps;
}

// The checks this run could not write, in memory beside the file, and the views every query
// reads: the file's rows and those together.
const QStringList& unsavedSchema() {
    // The order matters: the ATTACH comes first because the tables are made inside it. The views
    // are TEMP because SQLite lets only temporary views read from several databases, and they
    // vanish with the connection, so the file never holds them. The unsaved tables have no totals
    // or triggers; the total views add their plain rows to the file's totals. With E at 10 sent
    // and 8 right in the file and 5 sent and 4 right unsaved, the view gives 15 and 12. The
    // sending view renames keyed_as to copied_as so that accuracyFrom() can read both kinds alike.
    static const QStringList statements{
        QStringLiteral("ATTACH DATABASE ':memory:' AS unsaved"),
        QStringLiteral("CREATE TABLE unsaved.checks (id INTEGER PRIMARY KEY, time_ms INTEGER, "
                       "speed REAL, effective_speed REAL, character_set TEXT, source INTEGER, "
                       "score INTEGER, sent_count INTEGER, right_count INTEGER, session INTEGER, "
                       "stopped INTEGER, from_file INTEGER)"),
        QStringLiteral("CREATE TABLE unsaved.check_characters (check_id INTEGER, character TEXT, "
                       "sent_count INTEGER, right_count INTEGER)"),
        QStringLiteral("CREATE TABLE unsaved.check_confusions (check_id INTEGER, character TEXT, "
                       "copied_as TEXT, count INTEGER)"),
        QStringLiteral("CREATE TEMP VIEW every_check AS SELECT id, time_ms, source, session, "
                       "score, stopped, from_file FROM main.checks UNION ALL SELECT id, time_ms, "
                       "source, session, score, stopped, from_file FROM unsaved.checks"),
        QStringLiteral("CREATE TEMP VIEW every_check_character AS SELECT check_id, character, "
                       "sent_count, right_count FROM main.check_characters UNION ALL "
                       "SELECT check_id, character, sent_count, right_count "
                       "FROM unsaved.check_characters"),
        QStringLiteral("CREATE TEMP VIEW every_character_total AS SELECT character, "
                       "SUM(sent_count) AS sent_count, SUM(right_count) AS right_count FROM "
                       "(SELECT character, sent_count, right_count FROM main.character_totals "
                       "UNION ALL SELECT character, sent_count, right_count "
                       "FROM unsaved.check_characters) GROUP BY character"),
        QStringLiteral("CREATE TEMP VIEW every_confusion_total AS SELECT character, copied_as, "
                       "SUM(count) AS count FROM (SELECT character, copied_as, count "
                       "FROM main.confusion_totals UNION ALL SELECT character, copied_as, count "
                       "FROM unsaved.check_confusions) GROUP BY character, copied_as"),
        QStringLiteral("CREATE TABLE unsaved.sending_checks (id INTEGER PRIMARY KEY, "
                       "time_ms INTEGER, key_mode INTEGER, key_wpm REAL, expected TEXT, "
                       "decoded TEXT, score INTEGER, sent_count INTEGER, right_count INTEGER, "
                       "fist_wpm REAL, dit_dah_ratio REAL, element_space REAL, "
                       "character_space REAL, word_space REAL, evenness_percent REAL)"),
        QStringLiteral("CREATE TABLE unsaved.sending_characters (check_id INTEGER, "
                       "character TEXT, sent_count INTEGER, right_count INTEGER)"),
        QStringLiteral("CREATE TABLE unsaved.sending_confusions (check_id INTEGER, "
                       "character TEXT, keyed_as TEXT, count INTEGER)"),
        QStringLiteral("CREATE TEMP VIEW every_sending_check AS SELECT %1 FROM "
                       "main.sending_checks UNION ALL SELECT %1 FROM unsaved.sending_checks")
            .arg(QLatin1String(kSendingSummaryColumns)),
        QStringLiteral("CREATE TEMP VIEW every_sending_character AS SELECT check_id, character, "
                       "sent_count, right_count FROM main.sending_characters UNION ALL "
                       "SELECT check_id, character, sent_count, right_count "
                       "FROM unsaved.sending_characters"),
        QStringLiteral("CREATE TEMP VIEW every_sending_character_total AS SELECT character, "
                       "SUM(sent_count) AS sent_count, SUM(right_count) AS right_count FROM "
                       "(SELECT character, sent_count, right_count "
                       "FROM main.sending_character_totals UNION ALL SELECT character, "
                       "sent_count, right_count FROM unsaved.sending_characters) "
                       "GROUP BY character"),
        QStringLiteral("CREATE TEMP VIEW every_sending_confusion_total AS SELECT character, "
                       "keyed_as AS copied_as, SUM(count) AS count FROM (SELECT character, "
                       "keyed_as, count FROM main.sending_confusion_totals UNION ALL "
                       "SELECT character, keyed_as, count FROM unsaved.sending_confusions) "
                       "GROUP BY character, keyed_as"),
    };
    return statements;
}

// What tells a new database, one of ours and a foreign one apart. A database with nothing in it
// has 0 in both fields.
struct Header {
    int version = 0;
    // Counts the rows of sqlite_master, so indexes, views and triggers are included; only zero or
    // more than zero matters to refusal().
    int tables = 0;
};

// Returns nothing and fills `error` when either query fails, which is also how a file that is not
// an SQLite database shows itself. The caller lends its query, so the read happens on that
// connection and inside whatever transaction is open there.
std::optional<Header> readHeader(QSqlQuery& query, QString& error) {
    Header header;
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        error = query.lastError().text();
        return std::nullopt;
    }
    header.version = query.value(0).toInt();
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !query.next()) {
        error = query.lastError().text();
        return std::nullopt;
    }
    header.tables = query.value(0).toInt();
    // Ends the SELECT, which would otherwise stay active and keep its read lock on the file while
    // the caller goes on to begin a transaction or close the connection.
    query.finish();
    return header;
}

// Why a file with this header is left as it is, if it is.
std::optional<QString> refusal(const Header& header) {
    // The upper bound also protects createOrMigrate(), which uses the version as an index into
    // migrationSteps() and must not start past its end.
    if (header.version < 0 || header.version > CopyStatistics::kSchemaVersion)
        return QStringLiteral("it was written by a newer version of this program and is left as "
                              "it is");
    // SQLite gives a database user_version 0 unless a program sets it, so content under version 0
    // points to another program's file. Version 0 without content is an empty database, which may
    // be filled.
    if (header.version == 0 && header.tables > 0)
        return QStringLiteral("it is not a copy-check statistics file and is left as it is");
    return std::nullopt;
}

// Reads an existing file's header through a read-only connection: a file that is refused is never
// written, not even its journal mode.
std::optional<QString> refusalOfExisting(const QString& path) {
    // SQLite takes an empty file for a new database, so there is no header to judge and no content
    // to protect.
    if (QFileInfo(path).size() == 0)
        return std::nullopt;
    // A name of its own, so that this short-lived connection does not replace the one under
    // connectionName_.
    const QString name = QStringLiteral("copycheck-header-%1").arg(path);
    QString why;
    {
        // The inner block ends the life of `db` and `query` before removeDatabase() is called; Qt
        // warns about a connection that is still in use when copies or queries of it remain.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only also means that SQLite will not create the file if it disappears after the
        // caller saw it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;") +
                             QLatin1String(kBusyTimeout));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            QSqlQuery query(db);
            QString error;
            const std::optional<Header> header = readHeader(query, error);
            // Three outcomes share one string: the read error, the reason for refusal, or an empty
            // text for a file that may be opened for writing.
            why = header ? refusal(*header).value_or(QString()) : error;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return why.isEmpty() ? std::nullopt : std::optional<QString>(why);
}

// For failures that may pass, such as a file locked by another program: the file stays in use and
// the next store tries again. giveUp() words the lasting case. Both values go into a single arg()
// call, so a path that happens to contain "%2" is not taken for a placeholder.
QString unsavedMessage(const QString& path, const QString& why) {
    return QStringLiteral("The copy-check statistics file %1 cannot be written (%2). This run's "
                          "checks are kept in memory and written as soon as the file takes them "
                          "again.")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

// Touches no file; ensureOpen() does that on first use. The object's address is part of the
// connection name, so two instances alive at once in the program do not take over each other's
// connection.
CopyStatistics::CopyStatistics(QString databasePath, ProblemReporter reportProblem)
    : path_(std::move(databasePath)),
      connectionName_(QStringLiteral("copycheck-%1").arg(reinterpret_cast<quintptr>(this))),
      reportProblem_(std::move(reportProblem)) {}

CopyStatistics::~CopyStatistics() {
    // There may be no connection, because nothing was ever asked of this object or because the
    // SQLite driver is missing.
    if (QSqlDatabase::contains(connectionName_)) {
        // The temporary returned by database() is gone at the end of this statement, before the
        // connection is removed. Closing also discards the attached in-memory schema; no last
        // attempt to write waiting checks is made here.
        database().close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

// The folder need not exist yet; openFile() makes it.
QString CopyStatistics::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/copy-statistics.sqlite");
}

QSqlDatabase CopyStatistics::database() const {
    // With false, Qt does not try to open a closed connection by itself. For a name that was never
    // added the result is an invalid database whose isOpen() is false, which attachUnsaved()
    // relies on.
    return QSqlDatabase::database(connectionName_, false);
}

// One message at most in the life of the object, whichever problem comes first. A file that stays
// locked would otherwise bring up a message with every check stored.
void CopyStatistics::reportOnce(const QString& what) {
    if (reported_)
        return;
    // Set before the callback runs, so a reporter that calls back into this object and meets
    // another problem does not report again.
    reported_ = true;
    if (reportProblem_)
        reportProblem_(what);
}

// Only words and reports the problem. The callers see to it that fileUsable_ is false.
void CopyStatistics::giveUp(const QString& why) {
    reportOnce(QStringLiteral("The copy-check statistics file %1 cannot be used (%2). This run's "
                              "checks are kept in memory only and are lost when the program "
                              "ends.")
                   .arg(QDir::toNativeSeparators(path_), why));
}

// Public queries and changes start here. The result says whether checks can go into the file; with
// false, the connection may still work as a database in memory, so the queries run anyway.
bool CopyStatistics::ensureOpen() {
    if (opened_)
        return fileUsable_;
    // Set before the attempt, so the file is tried once only. One that could not be opened stays
    // unused for the rest of this object's life, even if the cause goes away.
    opened_ = true;
    if (const std::optional<QString> why = openFile()) {
        // openFile() can fail before or after it has added the connection. If it was added, it
        // must go, because openInMemory() uses the same name for another database.
        if (QSqlDatabase::contains(connectionName_)) {
            database().close();
            QSqlDatabase::removeDatabase(connectionName_);
        }
        giveUp(*why);
        openInMemory();
    } else {
        fileUsable_ = true;
    }
    // Needed after both outcomes, since the views read from main and unsaved alike. If it fails,
    // even a good file counts as unusable, because the queries depend on those views.
    if (!attachUnsaved())
        fileUsable_ = false;
    return fileUsable_;
}

// Returns why the file cannot be used, or nothing on success. The checks run from the least to the
// most intrusive: kind of path, folder, driver, a read-only look at the header, and only then a
// connection that can write.
std::optional<QString> CopyStatistics::openFile() {
    // Only a regular file, or a link to one, is opened: a FIFO would block the open, and a device
    // or socket is nothing to keep checks in.
    if (const std::optional<std::string> why = widgets::settingsFileProblem(path_.toStdString()))
        return QStringLiteral("it ") + QString::fromStdString(*why);
    // SQLite creates a missing file but not a missing folder. mkpath() also succeeds when the
    // folder is already there.
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return QStringLiteral("its folder cannot be made");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return QStringLiteral("the SQLite driver of Qt SQL is not installed");
    // A file that does not exist has nothing to refuse; the writable connection below creates it.
    if (QFileInfo::exists(path_))
        if (const std::optional<QString> why = refusalOfExisting(path_))
            return why;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QLatin1String(kBusyTimeout));
    if (!db.open())
        return db.lastError().text();
    // Comes before the journal mode is set, because createOrMigrate() judges the header again on
    // this connection and can still refuse the file.
    if (const std::optional<QString> why = createOrMigrate())
        return why;
    // Only a file of this program's own gets its journal mode; another instance may be setting it
    // at the same moment, which is as good.
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return std::nullopt;
}

// In one immediate transaction, so that of two instances making a new file at the same moment
// one makes it and the other finds it made. A file already at this version is not written.
std::optional<QString> CopyStatistics::createOrMigrate() {
    QSqlQuery query(database());
    QString error;
    // A first look without a write lock. In the common case of a current file the method ends here
    // and does not wait for other writers.
    std::optional<Header> header = readHeader(query, error);
    if (!header)
        return error;
    if (header->version == kSchemaVersion)
        return std::nullopt;
    bool begun = false;
    // Only a busy file is worth another try; any other error ends the loop at once and is returned
    // below as the reason.
    for (int attempt = 0; attempt < kSchemaAttempts && !begun; ++attempt) {
        begun = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!begun && query.lastError().nativeErrorCode() != QLatin1String(kSqliteBusy))
            break;
    }
    if (!begun)
        return query.lastError().text();
    // The callers' error text is taken before this runs. That order matters, because ROLLBACK goes
    // through the same query and replaces its lastError().
    const auto rollBack = [&](const QString& why) {
        query.exec(QStringLiteral("ROLLBACK"));
        return std::optional<QString>(why);
    };
    // Read again now that the write lock is held, since another instance may have changed the
    // schema after the first look. If it has already reached this version, the loop below has no
    // step to run; if it was a newer program, the refusal applies now.
    header = readHeader(query, error);
    if (!header)
        return rollBack(error);
    if (const std::optional<QString> why = refusal(*header))
        return rollBack(*why);
    // A file at version 2 starts with version 3, which is element 2 of the steps; a new file
    // starts at version 1 with element 0. The first failing statement undoes all steps of this
    // run.
    for (int version = header->version + 1; version <= kSchemaVersion; ++version)
        for (const QString& statement : migrationSteps()[std::size_t(version - 1)])
            if (!query.exec(statement))
                return rollBack(query.lastError().text());
    if (!query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)) ||
        !query.exec(QStringLiteral("COMMIT")))
        return rollBack(query.lastError().text());
    return std::nullopt;
}

// Without the file, the checks of the run are still kept, in memory, and counted.
void CopyStatistics::openInMemory() {
    // Stays false even if the database below opens: it tells store() not to move checks into main,
    // which here is memory as well.
    fileUsable_ = false;
    // No connection exists after this return, so attachUnsaved() fails on isOpen() and the queries
    // have no database to read from.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        return;
    QSqlQuery query(db);
    // Gives main the same tables as a real file, although they stay empty, because the views name
    // main's tables as well as the unsaved ones.
    for (const QStringList& step : migrationSteps())
        for (const QString& statement : step)
            query.exec(statement);
}

// Runs once per connection, from ensureOpen(). A second run on the same connection would fail at
// the ATTACH, since the name is already taken.
bool CopyStatistics::attachUnsaved() {
    QSqlDatabase db = database();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    for (const QString& statement : unsavedSchema())
        if (!query.exec(statement)) {
            giveUp(query.lastError().text());
            return false;
        }
    return true;
}

// Writes the checks into `schema` ("main", the file, or "unsaved"); the file numbers its own.
std::optional<QString> CopyStatistics::insertChecks(const QString& schema,
                                                    const std::vector<UnsavedCheck>& checks) {
    // The schema name is put in as text because SQL cannot bind identifiers; the callers pass only
    // fixed names. The statements are prepared once and reused for each check. Nothing is undone
    // here after an error: for main, saveUnsaved() holds the transaction that makes the whole
    // batch succeed or fail together.
    QSqlDatabase db = database();
    QSqlQuery insertCheck(db);
    insertCheck.prepare(
        QStringLiteral("INSERT INTO %1.checks (id, time_ms, speed, effective_speed, "
                       "character_set, source, session, score, sent_count, right_count, stopped, "
                       "from_file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(schema));
    QSqlQuery insertCharacter(db);
    insertCharacter.prepare(QStringLiteral("INSERT INTO %1.check_characters (check_id, character, "
                                           "sent_count, right_count) VALUES (?, ?, ?, ?)")
                                .arg(schema));
    QSqlQuery insertConfusion(db);
    insertConfusion.prepare(QStringLiteral("INSERT INTO %1.check_confusions (check_id, character, "
                                           "copied_as, count) VALUES (?, ?, ?, ?)")
                                .arg(schema));
    // In unsaved the given id is kept, so that removeCheck() can find the row by it. In main it is
    // left out, because it is only a temporary number.
    const bool ownNumbers = schema != QLatin1String("main");
    for (const auto& [id, check] : checks) {
        // NULL for an INTEGER PRIMARY KEY makes SQLite choose the next number. A check waiting as
        // -3 may thus become 120 in the file, and its old id is not kept.
        if (auto why = run(insertCheck, {ownNumbers ? QVariant(qlonglong(id)) : QVariant(),
                                         qlonglong(check.timeMs), check.speed, check.effectiveSpeed,
                                         toQString(check.characterSet), check.source, check.session,
                                         check.score, check.sentCount, check.rightCount,
                                         int(check.stopped), int(check.fromFile)}))
            return why;
        // Read straight after the check's own INSERT, before the child rows are added, so that it
        // is this check's number that ties them to it.
        const QVariant checkId = ownNumbers ? QVariant(qlonglong(id)) : insertCheck.lastInsertId();
        for (const auto& [character, tally] : check.characters) {
            const QString text = characterText(character);
            if (auto why = run(insertCharacter, {checkId, text, tally.sent, tally.right}))
                return why;
            // One row for each character that was copied in place of the sent one. A character
            // without confusions gets its count row only.
            for (const auto& [copiedAs, count] : tally.copiedAs)
                if (auto why =
                        run(insertConfusion, {checkId, text, characterText(copiedAs), count}))
                    return why;
        }
    }
    return std::nullopt;
}

// The same pattern as insertChecks() for the sending tables, with the same rules on ids and
// transactions. The tally type is shared with copy checks, so its copiedAs entries are what goes
// into the keyed_as column.
std::optional<QString> CopyStatistics::insertSending(const QString& schema,
                                                     const std::vector<UnsavedSending>& checks) {
    QSqlDatabase db = database();
    QSqlQuery insertCheck(db);
    insertCheck.prepare(
        QStringLiteral("INSERT INTO %1.sending_checks (id, time_ms, key_mode, key_wpm, expected, "
                       "decoded, score, sent_count, right_count, fist_wpm, dit_dah_ratio, "
                       "element_space, character_space, word_space, evenness_percent) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(schema));
    QSqlQuery insertCharacter(db);
    insertCharacter.prepare(QStringLiteral("INSERT INTO %1.sending_characters (check_id, "
                                           "character, sent_count, right_count) "
                                           "VALUES (?, ?, ?, ?)")
                                .arg(schema));
    QSqlQuery insertConfusion(db);
    insertConfusion.prepare(QStringLiteral("INSERT INTO %1.sending_confusions (check_id, "
                                           "character, keyed_as, count) VALUES (?, ?, ?, ?)")
                                .arg(schema));
    const bool ownNumbers = schema != QLatin1String("main");
    for (const auto& [id, check] : checks) {
        const FistFigures& fist = check.fist;
        // The values follow the column list above by position. figureValue() turns a NaN into
        // NULL, which the REAL columns of the speed and fist figures accept; the other columns of
        // the file's table are NOT NULL.
        if (auto why =
                run(insertCheck,
                    {ownNumbers ? QVariant(qlonglong(id)) : QVariant(), qlonglong(check.timeMs),
                     check.keyMode, figureValue(check.keyWpm), toQString(check.expected),
                     toQString(check.decoded), check.score, check.sentCount, check.rightCount,
                     figureValue(fist.wpm), figureValue(fist.ditDahRatio),
                     figureValue(fist.elementSpace), figureValue(fist.characterSpace),
                     figureValue(fist.wordSpace), figureValue(fist.evennessPercent)}))
            return why;
        // As for copy checks, the number is taken before any child row is inserted.
        const QVariant checkId = ownNumbers ? QVariant(qlonglong(id)) : insertCheck.lastInsertId();
        for (const auto& [character, tally] : check.characters) {
            const QString text = characterText(character);
            if (auto why = run(insertCharacter, {checkId, text, tally.sent, tally.right}))
                return why;
            for (const auto& [keyedAs, count] : tally.copiedAs)
                if (auto why = run(insertConfusion, {checkId, text, characterText(keyedAs), count}))
                    return why;
        }
    }
    return std::nullopt;
}

// Moves every check kept in memory into the file, all or none.
bool CopyStatistics::saveUnsaved() {
    // True means that nothing is left waiting, including checks from earlier failed attempts.
    // False leaves the vectors and the unsaved tables as they were, ready for the next store.
    QSqlDatabase db = database();
    // Qt starts a plain BEGIN here, so the file's write lock is taken only at the first INSERT. A
    // file locked by another program therefore usually shows up as an error from the inserts
    // below.
    if (!db.transaction()) {
        reportOnce(unsavedMessage(path_, db.lastError().text()));
        return false;
    }
    std::optional<QString> why;
    // Names the unsaved tables whose rows have just been copied to main. They must be emptied in
    // the same transaction, or the views would count those checks twice.
    QStringList cleared;
    // Only the kinds of check kept: storing a copy check prepares nothing for sending checks.
    if (!unsaved_.empty()) {
        why = insertChecks(QStringLiteral("main"), unsaved_);
        cleared << QStringLiteral("checks") << QStringLiteral("check_characters")
                << QStringLiteral("check_confusions");
    }
    if (!why && !unsavedSending_.empty()) {
        why = insertSending(QStringLiteral("main"), unsavedSending_);
        cleared << QStringLiteral("sending_checks") << QStringLiteral("sending_characters")
                << QStringLiteral("sending_confusions");
    }
    QSqlQuery clear(db);
    // Once `why` is set, the remaining tables are skipped and the commit below is not tried.
    for (const QString& table : cleared)
        if (!why && !clear.exec(QStringLiteral("DELETE FROM unsaved.%1").arg(table)))
            why = clear.lastError().text();
    // The vectors are emptied only after the commit, so they match the unsaved tables whichever
    // way it ends.
    if (!why && db.commit()) {
        unsaved_.clear();
        unsavedSending_.clear();
        return true;
    }
    // An empty `why` here means that the commit itself failed. Its text must be read before the
    // rollback.
    if (!why)
        why = db.lastError().text();
    // The attached schema belongs to the same transaction, so this also brings back the rows
    // deleted from unsaved.
    db.rollback();
    reportOnce(unsavedMessage(path_, *why));
    return false;
}

// True if the check is now in the file, false if it is held in memory only. It is counted by the
// queries in both cases.
bool CopyStatistics::store(const CheckRecord& check) {
    const bool usable = ensureOpen();
    // The numbers run downwards and are shared by both kinds of check. removeFrom() takes an id
    // below zero for an unsaved one, so the counter has to start below zero to keep these ids
    // apart from the file's.
    const UnsavedCheck kept{nextUnsavedId_--, check};
    // In memory first: what the file does not take still counts in every query.
    insertChecks(QStringLiteral("unsaved"), {kept});
    // The vector holds the full record that saveUnsaved() and the CSV export work from; the tables
    // hold the same check for the queries. Both must be changed together.
    unsaved_.push_back(kept);
    // Counted even when the file refuses the check, because the query results have changed all the
    // same.
    ++changes_;
    // `usable` must be tested first. On the fallback database saveUnsaved() would succeed by
    // moving the check from one part of memory to another, empty the vector and wrongly report it
    // as saved.
    return usable && saveUnsaved();
}

bool CopyStatistics::storeSending(const SendingCheck& check) {
    // Must come first, as in store(): it creates the unsaved tables that the next lines insert
    // into.
    const bool usable = ensureOpen();
    const UnsavedSending kept{nextUnsavedId_--, check};
    insertSending(QStringLiteral("unsaved"), {kept});
    unsavedSending_.push_back(kept);
    ++changes_;
    return usable && saveUnsaved();
}

std::vector<CharacterAccuracy> CopyStatistics::characterAccuracy() {
    return accuracyFrom("every_character_total", "every_confusion_total");
}

std::vector<CharacterAccuracy> CopyStatistics::sendingAccuracy() {
    return accuracyFrom("every_sending_character_total", "every_sending_confusion_total");
}

std::vector<CharacterAccuracy> CopyStatistics::accuracyFrom(const char* totals,
                                                            const char* confusionTotals) {
    // Joins two queries in one map: the totals fill sent and right, the confusions fill copiedAs.
    // The names given are fixed view names with the same columns for both kinds of check. If a
    // query fails, its part stays empty and no error is passed on.
    ensureOpen();
    std::map<char16_t, CharacterAccuracy> byCharacter;
    QSqlQuery query(database());
    // Rows are read once from first to last, so Qt need not keep the earlier ones in memory.
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT character, sent_count, right_count FROM %1")
                       .arg(QLatin1String(totals))))
        while (query.next()) {
            CharacterAccuracy& entry = byCharacter[characterOf(query.value(0))];
            entry.sent = query.value(1).toLongLong();
            entry.right = query.value(2).toLongLong();
        }
    if (query.exec(QStringLiteral("SELECT character, copied_as, count FROM %1")
                       .arg(QLatin1String(confusionTotals))))
        while (query.next())
            byCharacter[characterOf(query.value(0))].copiedAs[characterOf(query.value(1))] =
                query.value(2).toLongLong();
    // The map hands over the characters in code order, and the stable sort keeps that order where
    // both accuracy and number sent are equal. The result is thus the same from call to call.
    std::vector<CharacterAccuracy> result;
    for (auto& [character, entry] : byCharacter) {
        entry.character = character;
        result.push_back(std::move(entry));
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        // The weakest character comes first. Between equals, the one sent more often leads: at the
        // same accuracy, 50 sent goes before 10 sent.
        if (a.accuracy() != b.accuracy())
            return a.accuracy() < b.accuracy();
        return a.sent > b.sent;
    });
    return result;
}

std::vector<ScorePoint> CopyStatistics::scoresOverTime() {
    ensureOpen();
    std::vector<ScorePoint> points;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Two columns only: each one read costs as much as the row's lookup. The rows come in the
    // order they were added, nearly that of time; sorting them here costs a third of what SQLite
    // takes to merge the file's index with the checks in memory.
    if (query.exec(QStringLiteral("SELECT time_ms, score FROM every_check")))
        while (query.next())
            points.push_back({query.value(0).toLongLong(), query.value(1).toInt()});
    // Stable, so checks with the same time keep the order of the scan.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    return points;
}

// The id of a check still waiting is negative, and it is replaced by the file's own number once
// the check is saved. An id from an older list may therefore no longer match, so the list should
// be read again after a store.
std::vector<CheckSummary> CopyStatistics::checks() {
    ensureOpen();
    std::vector<CheckSummary> checks;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // In the order of scoresOverTime(): the same scan, the same stable sort.
    if (query.exec(QStringLiteral("SELECT id, time_ms, score, source, stopped, from_file "
                                  "FROM every_check")))
        while (query.next())
            checks.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(),
                              query.value(2).toInt(), query.value(3).toInt(),
                              query.value(4).toBool(), query.value(5).toBool()});
    std::stable_sort(checks.begin(), checks.end(),
                     [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    return checks;
}

std::vector<SendingSummary> CopyStatistics::sendingChecks() {
    ensureOpen();
    std::vector<SendingSummary> checks;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The view is built from the same column constant, so the names cannot drift apart. The
    // numbers in the value() calls below are positions in it, however, and must be changed along
    // with it.
    if (query.exec(QStringLiteral("SELECT %1 FROM every_sending_check")
                       .arg(QLatin1String(kSendingSummaryColumns))))
        while (query.next()) {
            SendingSummary check;
            check.id = query.value(0).toLongLong();
            check.timeMs = query.value(1).toLongLong();
            check.score = query.value(2).toInt();
            check.keyMode = query.value(3).toInt();
            check.keyWpm = figureOf(query.value(4));
            // Filled by position: columns 5 to 10 are speed, dit-dah ratio, the three spaces from
            // element to word, and evenness. The order must be that of the members of FistFigures.
            check.fist = {figureOf(query.value(5)), figureOf(query.value(6)),
                          figureOf(query.value(7)), figureOf(query.value(8)),
                          figureOf(query.value(9)), figureOf(query.value(10))};
            checks.push_back(check);
        }
    std::stable_sort(checks.begin(), checks.end(),
                     [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    return checks;
}

std::optional<QString> CopyStatistics::removeCheck(std::int64_t id) {
    // Rows first, vector second. If the delete fails, the check stays in both places and remains
    // visible and waiting.
    const std::optional<QString> why =
        removeFrom({"checks", "check_characters", "check_confusions"}, id);
    // Without this, the next saveUnsaved() would write the removed check into the file. For an id
    // from the file nothing in the vector matches.
    if (!why)
        std::erase_if(unsaved_, [id](const UnsavedCheck& kept) { return kept.id == id; });
    return why;
}

std::optional<QString> CopyStatistics::removeSendingCheck(std::int64_t id) {
    const std::optional<QString> why =
        removeFrom({"sending_checks", "sending_characters", "sending_confusions"}, id);
    // The same rule as in removeCheck(): the waiting record goes only once its rows are gone.
    if (!why)
        std::erase_if(unsavedSending_, [id](const UnsavedSending& kept) { return kept.id == id; });
    return why;
}

// Deletes a check and its child rows from one schema in one transaction; returns the reason on
// failure and nothing on success.
std::optional<QString> CopyStatistics::removeFrom(const Tables& tables, std::int64_t id) {
    ensureOpen();
    QSqlDatabase db = database();
    // The sign alone chooses the schema: -3 is looked for in unsaved, 120 in main.
    const bool unsaved = id < 0;
    if (!unsaved && !fileUsable_)
        return QStringLiteral("the statistics file cannot be used");
    if (!db.transaction())
        return db.lastError().text();
    QSqlQuery query(db);
    // Child rows go before the check they refer to, which holds whether or not SQLite enforces
    // foreign keys. In main the delete triggers lower the totals too: with E at 15 sent, removing
    // a check with 5 leaves 10, and a total that falls to 0 is deleted. Rows in unsaved need no
    // such step, because the views sum them directly.
    for (const char* table : {tables.confusions, tables.characters}) {
        query.prepare(QStringLiteral("DELETE FROM %1.%2 WHERE check_id = ?")
                          .arg(QLatin1String(unsaved ? "unsaved" : "main"), QLatin1String(table)));
        query.bindValue(0, qlonglong(id));
        if (!query.exec()) {
            // Copied before the rollback, so that the reason for the failure is what gets
            // returned.
            const QString why = query.lastError().text();
            db.rollback();
            return why;
        }
    }
    query.prepare(
        QStringLiteral("DELETE FROM %1.%2 WHERE id = ?")
            .arg(QLatin1String(unsaved ? "unsaved" : "main"), QLatin1String(tables.checks)));
    query.bindValue(0, qlonglong(id));
    if (!query.exec() || !db.commit()) {
        // Either the delete or the commit can have failed. The query has a valid error only in the
        // first case; otherwise the text comes from the connection.
        const QString why =
            query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
        db.rollback();
        return why;
    }
    // Also reached when no row had this id, since a DELETE that matches nothing succeeds.
    ++changes_;
    return std::nullopt;
}

CsvExporter CopyStatistics::csvExporter() {
    // An empty name stands for having no usable file; the export then has only the unsaved checks
    // to draw on.
    const QString file = ensureOpen() ? path_ : QString();
    std::vector<CheckRecord> unsaved;
    for (const UnsavedCheck& kept : unsaved_)
        unsaved.push_back(kept.check);
    // Captures copies and not `this`, so the exporter uses neither this object nor its connection
    // and can outlive both. The unsaved checks are those of the moment it was made.
    return [file, unsaved](const QString& csv, const CsvProgress& progress) {
        return writeChecksCsv(file, unsaved, csv, progress);
    };
}

CsvExporter CopyStatistics::sendingCsvExporter() {
    // Also opens the file if this is the first call, which settles whether there is a path to
    // export from.
    const QString file = ensureOpen() ? path_ : QString();
    std::vector<SendingCheck> unsaved;
    for (const UnsavedSending& kept : unsavedSending_)
        unsaved.push_back(kept.check);
    return [file, unsaved](const QString& csv, const CsvProgress& progress) {
        return writeSendingCsv(file, unsaved, csv, progress);
    };
}

// One join per schema and kind of check rather than one over the views: SQLite cannot look a
// check's characters up through a UNION ALL view and would copy every character row of the file
// first (2.4 s against 0.04 s over 100,000 checks).
std::map<char16_t, CharacterCounts> CopyStatistics::recentCounts(std::int64_t sinceMs,
                                                                 DrillCounts counted) {
    // Adds up what was sent and what was right per character, from checks at or after `sinceMs`. A
    // character that does not occur in that time has no entry, and a failed query gives an empty
    // map.
    ensureOpen();
    // Each pair names a table of checks and the table of its character rows; the sending pair
    // joins in only when asked for.
    std::vector<std::pair<const char*, const char*>> joins{{"checks", "check_characters"}};
    if (counted == DrillCounts::CopyAndSending)
        joins.push_back({"sending_checks", "sending_characters"});
    // Two schemas times one or two pairs make two or four SELECTs. The outer GROUP BY merges them:
    // E sent 5 times in the file and 3 times in unsaved checks comes out as 8.
    QStringList arms;
    for (const char* schema : {"main", "unsaved"})
        for (const auto& [checks, characters] : joins)
            arms << QStringLiteral("SELECT cc.character, cc.sent_count, cc.right_count "
                                   "FROM %1.%2 c JOIN %1.%3 cc ON cc.check_id = c.id "
                                   "WHERE c.time_ms >= ?")
                        .arg(QLatin1String(schema), QLatin1String(checks),
                             QLatin1String(characters));
    std::map<char16_t, CharacterCounts> counts;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT character, SUM(sent_count), SUM(right_count) FROM (%1) "
                                 "GROUP BY character")
                      .arg(arms.join(QStringLiteral(" UNION ALL "))));
    // Each SELECT has one question mark of its own, so the same time is bound once per arm. One
    // left unbound would be NULL, and its comparison would match no row.
    for (int arm = 0; arm < arms.size(); ++arm)
        query.bindValue(arm, qlonglong(sinceMs));
    if (query.exec())
        while (query.next())
            counts[characterOf(query.value(0))] = {query.value(1).toLongLong(),
                                                   query.value(2).toLongLong()};
    return counts;
}

std::vector<SessionCheck> CopyStatistics::latestSessionChecks(int session, int count) {
    // Gives up to `count` of the session's newest checks, oldest first. Only sources 1 and 2
    // count, and checks made against a file are left out.
    ensureOpen();
    std::vector<SessionCheck> latest;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Descending order is what makes LIMIT keep the newest rows. The id settles ties in time, so
    // the choice does not vary between calls.
    query.prepare(QStringLiteral("SELECT source, score FROM every_check WHERE session = ? "
                                 "AND source IN (1, 2) AND from_file = 0 "
                                 "ORDER BY time_ms DESC, id DESC LIMIT ?"));
    query.bindValue(0, session);
    query.bindValue(1, count);
    if (query.exec())
        while (query.next())
            latest.push_back({session, query.value(0).toInt(), query.value(1).toInt()});
    // Turns newest first into oldest first. With checks at times 10, 20, 30 and 40 and a count of
    // 3, the query gives 40, 30, 20 and the caller receives 20, 30, 40.
    std::reverse(latest.begin(), latest.end());
    return latest;
}

} // namespace copycheck
