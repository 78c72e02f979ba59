#include "copycheck/CopyStatistics.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <array>

namespace copycheck {

namespace {

QString characterText(char16_t character) { return QString(QChar(character)); }

char16_t characterOf(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? char16_t(0) : text.front().unicode();
}

QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Each step takes the schema from the version before it to its own number.
const std::array<QStringList, CopyStatistics::kSchemaVersion>& migrationSteps() {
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
            // The session a check belongs to, for lesson progress; running totals per
            // character so the statistics open at once however many checks there are.
            QStringLiteral("ALTER TABLE checks ADD COLUMN session INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("CREATE INDEX checks_by_time ON checks (time_ms)"),
            QStringLiteral("CREATE INDEX checks_by_session ON checks (session, time_ms)"),
            QStringLiteral("CREATE TABLE character_totals (character TEXT PRIMARY KEY, "
                           "sent_count INTEGER NOT NULL, right_count INTEGER NOT NULL) "
                           "WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE confusion_totals (character TEXT NOT NULL, "
                           "copied_as TEXT NOT NULL, count INTEGER NOT NULL, "
                           "PRIMARY KEY (character, copied_as)) WITHOUT ROWID"),
            QStringLiteral("INSERT INTO character_totals SELECT character, SUM(sent_count), "
                           "SUM(right_count) FROM check_characters GROUP BY character"),
            QStringLiteral("INSERT INTO confusion_totals SELECT character, copied_as, SUM(count) "
                           "FROM check_confusions GROUP BY character, copied_as"),
        },
    }};
    return steps;
}

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString isoTime(std::int64_t timeMs) {
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// "a:2/3 b:1/1": right of sent per character; "a>x:1": a copied as x once.
struct CharacterColumns {
    QString characters;
    QString copiedAs;
};

void addCharacter(CharacterColumns& columns, char16_t character, long long sent, long long right) {
    if (!columns.characters.isEmpty())
        columns.characters += QLatin1Char(' ');
    columns.characters += characterText(character) + QStringLiteral(":%1/%2").arg(right).arg(sent);
}

void addConfusion(CharacterColumns& columns, char16_t character, char16_t copiedAs,
                  long long count) {
    if (!columns.copiedAs.isEmpty())
        columns.copiedAs += QLatin1Char(' ');
    columns.copiedAs += characterText(character) + QLatin1Char('>') + characterText(copiedAs) +
                        QStringLiteral(":%1").arg(count);
}

QString csvLine(const CheckRecord& check, const CharacterColumns& columns) {
    return QStringList{isoTime(check.timeMs),
                       QString::number(check.speed),
                       QString::number(check.effectiveSpeed),
                       csvField(toQString(check.characterSet)),
                       QString::number(check.source),
                       QString::number(check.session),
                       QString::number(check.score),
                       QString::number(check.sentCount),
                       QString::number(check.rightCount),
                       csvField(columns.characters),
                       csvField(columns.copiedAs)}
               .join(QLatin1Char(',')) +
           QLatin1Char('\n');
}

CharacterColumns columnsOf(const CheckRecord& check) {
    CharacterColumns columns;
    for (const auto& [character, tally] : check.characters) {
        addCharacter(columns, character, tally.sent, tally.right);
        for (const auto& [copiedAs, count] : tally.copiedAs)
            addConfusion(columns, character, copiedAs, count);
    }
    return columns;
}

} // namespace

CopyStatistics::CopyStatistics(QString databasePath, ProblemReporter reportProblem)
    : path_(std::move(databasePath)),
      connectionName_(QStringLiteral("copycheck-%1").arg(reinterpret_cast<quintptr>(this))),
      reportProblem_(std::move(reportProblem)) {}

CopyStatistics::~CopyStatistics() {
    if (QSqlDatabase::contains(connectionName_)) {
        database().close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

QString CopyStatistics::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/copy-statistics.sqlite");
}

QSqlDatabase CopyStatistics::database() const {
    return QSqlDatabase::database(connectionName_, false);
}

void CopyStatistics::reportOnce(const QString& what) {
    if (reported_)
        return;
    reported_ = true;
    if (reportProblem_)
        reportProblem_(what);
}

void CopyStatistics::giveUp(const QString& why) {
    usable_ = false;
    if (QSqlDatabase::contains(connectionName_))
        database().close();
    reportOnce(QStringLiteral("The copy-check statistics file %1 cannot be used (%2). This run's "
                              "checks are kept in memory only and are lost when the program "
                              "ends.")
                   .arg(QDir::toNativeSeparators(path_), why));
}

bool CopyStatistics::ensureOpen() {
    if (opened_)
        return usable_;
    opened_ = true;
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        giveUp(QStringLiteral("its folder cannot be made"));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    if (!db.isValid()) {
        giveUp(QStringLiteral("the SQLite driver of Qt SQL is not installed"));
        return false;
    }
    db.setDatabaseName(path_);
    // A file another program holds is waited for briefly, not for Qt's five seconds.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open()) {
        giveUp(db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        giveUp(query.lastError().text());
        return false;
    }
    const int version = query.value(0).toInt();
    query.finish();
    if (version > kSchemaVersion) {
        giveUp(QStringLiteral("it was written by a newer version of this program and is left "
                              "as it is"));
        return false;
    }
    // Only now may anything be written: the journal mode lives in the file's header.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (version < kSchemaVersion && !migrate(version))
        return false;
    usable_ = true;
    return true;
}

bool CopyStatistics::migrate(int fromVersion) {
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!db.transaction()) {
        giveUp(db.lastError().text());
        return false;
    }
    for (int version = fromVersion + 1; version <= kSchemaVersion; ++version) {
        for (const QString& statement : migrationSteps()[std::size_t(version - 1)]) {
            if (!query.exec(statement)) {
                const QString why = query.lastError().text();
                db.rollback();
                giveUp(why);
                return false;
            }
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)) || !db.commit()) {
        const QString why =
            query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
        db.rollback();
        giveUp(why);
        return false;
    }
    return true;
}

bool CopyStatistics::writeChecks(const std::vector<CheckRecord>& checks) {
    QSqlDatabase db = database();
    if (!db.transaction()) {
        reportOnce(QStringLiteral("The copy-check statistics file %1 cannot be written (%2). "
                                  "This run's checks are kept in memory and written as soon as "
                                  "the file takes them again.")
                       .arg(QDir::toNativeSeparators(path_), db.lastError().text()));
        return false;
    }
    QSqlQuery insertCheck(db);
    insertCheck.prepare(QStringLiteral(
        "INSERT INTO checks (time_ms, speed, effective_speed, character_set, source, session, "
        "score, sent_count, right_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery insertCharacter(db);
    insertCharacter.prepare(QStringLiteral("INSERT INTO check_characters (check_id, character, "
                                           "sent_count, right_count) VALUES (?, ?, ?, ?)"));
    QSqlQuery insertConfusion(db);
    insertConfusion.prepare(QStringLiteral("INSERT INTO check_confusions (check_id, character, "
                                           "copied_as, count) VALUES (?, ?, ?, ?)"));
    QSqlQuery addTotal(db);
    addTotal.prepare(QStringLiteral(
        "INSERT INTO character_totals (character, sent_count, right_count) VALUES (?, ?, ?) "
        "ON CONFLICT (character) DO UPDATE SET sent_count = sent_count + excluded.sent_count, "
        "right_count = right_count + excluded.right_count"));
    QSqlQuery addConfusionTotal(db);
    addConfusionTotal.prepare(
        QStringLiteral("INSERT INTO confusion_totals (character, copied_as, count) "
                       "VALUES (?, ?, ?) ON CONFLICT (character, copied_as) DO UPDATE SET "
                       "count = count + excluded.count"));

    QSqlQuery* failed = nullptr;
    const auto run = [&](QSqlQuery& query, const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        if (!query.exec())
            failed = &query;
        return failed == nullptr;
    };
    for (const CheckRecord& check : checks) {
        if (!run(insertCheck, {qlonglong(check.timeMs), check.speed, check.effectiveSpeed,
                               toQString(check.characterSet), check.source, check.session,
                               check.score, check.sentCount, check.rightCount}))
            break;
        const QVariant id = insertCheck.lastInsertId();
        for (const auto& [character, tally] : check.characters) {
            const QString text = characterText(character);
            if (!run(insertCharacter, {id, text, tally.sent, tally.right}) ||
                !run(addTotal, {text, tally.sent, tally.right}))
                break;
            for (const auto& [copiedAs, count] : tally.copiedAs)
                if (!run(insertConfusion, {id, text, characterText(copiedAs), count}) ||
                    !run(addConfusionTotal, {text, characterText(copiedAs), count}))
                    break;
            if (failed)
                break;
        }
        if (failed)
            break;
    }
    if (!failed && db.commit())
        return true;
    const QString why = failed ? failed->lastError().text() : db.lastError().text();
    db.rollback();
    reportOnce(QStringLiteral("The copy-check statistics file %1 cannot be written (%2). This "
                              "run's checks are kept in memory and written as soon as the file "
                              "takes them again.")
                   .arg(QDir::toNativeSeparators(path_), why));
    return false;
}

bool CopyStatistics::store(const CheckRecord& check) {
    unsaved_.push_back(check);
    if (!ensureOpen() || !writeChecks(unsaved_))
        return false;
    unsaved_.clear();
    return true;
}

std::vector<CharacterAccuracy> CopyStatistics::characterAccuracy() {
    std::map<char16_t, CharacterAccuracy> byCharacter;
    if (ensureOpen()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (query.exec(
                QStringLiteral("SELECT character, sent_count, right_count FROM character_totals")))
            while (query.next()) {
                CharacterAccuracy& entry = byCharacter[characterOf(query.value(0))];
                entry.sent += query.value(1).toLongLong();
                entry.right += query.value(2).toLongLong();
            }
        if (query.exec(QStringLiteral("SELECT character, copied_as, count FROM confusion_totals")))
            while (query.next())
                byCharacter[characterOf(query.value(0))].copiedAs[characterOf(query.value(1))] +=
                    query.value(2).toLongLong();
    }
    for (const CheckRecord& check : unsaved_)
        for (const auto& [character, tally] : check.characters) {
            CharacterAccuracy& entry = byCharacter[character];
            entry.sent += tally.sent;
            entry.right += tally.right;
            for (const auto& [copiedAs, count] : tally.copiedAs)
                entry.copiedAs[copiedAs] += count;
        }
    std::vector<CharacterAccuracy> result;
    for (auto& [character, entry] : byCharacter) {
        entry.character = character;
        result.push_back(std::move(entry));
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        if (a.accuracy() != b.accuracy())
            return a.accuracy() < b.accuracy();
        return a.sent > b.sent;
    });
    return result;
}

std::vector<ScorePoint> CopyStatistics::scoresOverTime() {
    std::vector<ScorePoint> points;
    if (ensureOpen()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (query.exec(QStringLiteral("SELECT time_ms, score FROM checks ORDER BY time_ms, id")))
            while (query.next())
                points.push_back({query.value(0).toLongLong(), query.value(1).toInt()});
    }
    for (const CheckRecord& check : unsaved_)
        points.push_back({check.timeMs, check.score});
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    return points;
}

std::map<char16_t, CharacterCounts> CopyStatistics::recentCounts(std::int64_t sinceMs) {
    std::map<char16_t, CharacterCounts> counts;
    if (ensureOpen()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral(
            "SELECT cc.character, SUM(cc.sent_count), SUM(cc.right_count) FROM checks c "
            "JOIN check_characters cc ON cc.check_id = c.id WHERE c.time_ms >= ? "
            "GROUP BY cc.character"));
        query.bindValue(0, qlonglong(sinceMs));
        if (query.exec())
            while (query.next()) {
                CharacterCounts& entry = counts[characterOf(query.value(0))];
                entry.sent += query.value(1).toLongLong();
                entry.right += query.value(2).toLongLong();
            }
    }
    for (const CheckRecord& check : unsaved_)
        if (check.timeMs >= sinceMs)
            for (const auto& [character, tally] : check.characters) {
                counts[character].sent += tally.sent;
                counts[character].right += tally.right;
            }
    return counts;
}

std::vector<SessionCheck> CopyStatistics::latestSessionChecks(int session, int count) {
    std::vector<std::pair<std::int64_t, SessionCheck>> latest;
    if (ensureOpen()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT time_ms, source, score FROM checks WHERE session = ? "
                                     "AND source IN (1, 2) ORDER BY time_ms DESC, id DESC "
                                     "LIMIT ?"));
        query.bindValue(0, session);
        query.bindValue(1, count);
        if (query.exec())
            while (query.next())
                latest.push_back({query.value(0).toLongLong(),
                                  {session, query.value(1).toInt(), query.value(2).toInt()}});
    }
    for (const CheckRecord& check : unsaved_)
        if (check.session == session && (check.source == 1 || check.source == 2))
            latest.push_back({check.timeMs, {session, check.source, check.score}});
    std::stable_sort(latest.begin(), latest.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SessionCheck> result;
    const std::size_t skip = latest.size() > std::size_t(count) ? latest.size() - count : 0;
    for (std::size_t i = skip; i < latest.size(); ++i)
        result.push_back(latest[i].second);
    return result;
}

std::optional<QString> CopyStatistics::exportCsv(const QString& file) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return out.errorString();
    const auto write = [&](const QString& text) { out.write(text.toUtf8()); };
    write(QStringLiteral("time,speed_wpm,effective_speed_wpm,character_set,source,session,score,"
                         "sent,right,characters,copied_as\n"));
    if (ensureOpen()) {
        QSqlDatabase db = database();
        // Three cursors in the order of the checks' ids, merged as they go, so that even a
        // large file is written without holding it in memory.
        QSqlQuery checks(db);
        QSqlQuery characters(db);
        QSqlQuery confusions(db);
        for (QSqlQuery* query : {&checks, &characters, &confusions})
            query->setForwardOnly(true);
        const bool read =
            checks.exec(QStringLiteral(
                "SELECT id, time_ms, speed, effective_speed, character_set, source, session, "
                "score, sent_count, right_count FROM checks ORDER BY id")) &&
            characters.exec(QStringLiteral("SELECT check_id, character, sent_count, right_count "
                                           "FROM check_characters ORDER BY check_id, character")) &&
            confusions.exec(QStringLiteral("SELECT check_id, character, copied_as, count FROM "
                                           "check_confusions ORDER BY check_id, character, "
                                           "copied_as"));
        if (!read)
            return QStringLiteral("the statistics could not be read from %1 (%2)")
                .arg(QDir::toNativeSeparators(path_), checks.lastError().text());
        bool moreCharacters = characters.next();
        bool moreConfusions = confusions.next();
        while (checks.next()) {
            const qlonglong id = checks.value(0).toLongLong();
            CheckRecord check;
            check.timeMs = checks.value(1).toLongLong();
            check.speed = checks.value(2).toDouble();
            check.effectiveSpeed = checks.value(3).toDouble();
            check.characterSet = checks.value(4).toString().toStdU16String();
            check.source = checks.value(5).toInt();
            check.session = checks.value(6).toInt();
            check.score = checks.value(7).toInt();
            check.sentCount = checks.value(8).toInt();
            check.rightCount = checks.value(9).toInt();
            CharacterColumns columns;
            for (; moreCharacters && characters.value(0).toLongLong() <= id;
                 moreCharacters = characters.next())
                if (characters.value(0).toLongLong() == id)
                    addCharacter(columns, characterOf(characters.value(1)),
                                 characters.value(2).toLongLong(),
                                 characters.value(3).toLongLong());
            for (; moreConfusions && confusions.value(0).toLongLong() <= id;
                 moreConfusions = confusions.next())
                if (confusions.value(0).toLongLong() == id)
                    addConfusion(columns, characterOf(confusions.value(1)),
                                 characterOf(confusions.value(2)),
                                 confusions.value(3).toLongLong());
            write(csvLine(check, columns));
        }
    }
    for (const CheckRecord& check : unsaved_)
        write(csvLine(check, columnsOf(check)));
    if (!out.commit())
        return out.errorString();
    return std::nullopt;
}

} // namespace copycheck
