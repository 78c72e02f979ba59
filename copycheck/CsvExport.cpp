/*
 * Writes copy checks or sending checks as CSV, one line per check, from a statistics database plus
 * checks not yet saved. Both kinds share one template: it takes the SQL statements, a function
 * that turns a row into a record, and one that turns a record into a line, so the kinds differ
 * only in those. FileChecks walks three cursors sorted by check id and hands over one check at a
 * time with its character tallies. Lines go to a QSaveFile, which takes the target's place only at
 * commit, so a cancelled or failed export leaves an existing file as it was. The progress callback
 * runs on the writing thread and is also the way to cancel.
 */
#include "copycheck/CsvExport.h"

#include "copycheck/CopyProgress.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cmath>
#include <limits>

namespace copycheck {

namespace {

// Cancelling is noticed only at these reports too, so up to this many checks may still be written
// first. With 1200 checks the reports come at 500 and 1000, then a last one at 1200.
constexpr long long kProgressEvery = 500; // checks between two progress reports

QString characterText(char16_t character) { return QString(QChar(character)); }

// NULL or empty text gives character 0. Of longer text only the first UTF-16 unit counts.
char16_t characterOf(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? char16_t(0) : text.front().unicode();
}

// A time stamp no calendar holds (a file edited by hand) is written as the number it is.
QString isoTime(std::int64_t timeMs) {
    if (!drawableTime(timeMs))
        return QString::number(timeMs);
    // UTC keeps the output independent of the machine's time zone. A time stamp of 1500, if
    // drawable, becomes 1970-01-01T00:00:01.500Z.
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

using Tallies = std::map<char16_t, CharacterTally>;

// "a:2/3 b:1/1": right of sent per character; "a>x:1": a copied (or keyed) as x once.
QString charactersColumn(const Tallies& characters) {
    // The map keeps characters in code order, so equal tallies give equal text.
    QStringList parts;
    for (const auto& [character, tally] : characters)
        parts << characterText(character) +
                     QStringLiteral(":%1/%2").arg(tally.right).arg(tally.sent);
    return parts.join(QLatin1Char(' '));
}

// A character without confusions adds nothing, so a check with none gives an empty cell.
QString copiedAsColumn(const Tallies& characters) {
    QStringList parts;
    for (const auto& [character, tally] : characters)
        for (const auto& [copiedAs, count] : tally.copiedAs)
            parts << characterText(character) + QLatin1Char('>') + characterText(copiedAs) +
                         QStringLiteral(":%1").arg(count);
    return parts.join(QLatin1Char(' '));
}

// A speed or fist figure with nothing to measure is an empty cell, as a spreadsheet shows a gap.
QString figureCell(double figure) {
    // QString::number keeps six significant digits and writes a decimal point in any locale:
    // 12.3456789 becomes 12.3457, with no comma to split the cell.
    return std::isnan(figure) ? QString() : QString::number(figure);
}

// What to read of one kind of check: how many there are, and the checks, their characters and
// their confusions, each in the order of the checks' ids (check id first in the last two).
struct CheckStatements {
    // Must give a single number in its first column; it serves as the file's share of the progress
    // total.
    QString count;
    QString checks;
    // Columns after the id are read by position: character, sent, right.
    QString characters;
    // Columns after the id are read by position: the character, what it was taken for, how often.
    QString confusions;
};

// The checks of a statistics file, read through a connection of their own on the calling thread:
// three cursors in the order of the checks' ids, merged as they go, so that even a large file is
// written without holding it in memory.
class FileChecks {
public:
    // Does not throw: a failure to open or to query leaves its text in error(), which the caller
    // checks before reading. The random part of the name keeps exports running at the same time
    // from sharing a connection, which Qt ties to the thread that made it.
    FileChecks(const QString& path, const CheckStatements& statements)
        : name_(QStringLiteral("copycheck-export-") + QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // Read-only means a missing file is an error instead of being created empty. The timeout
        // lets SQLite wait up to two seconds for a lock held by another connection.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            error_ = db.lastError().text();
            return;
        }
        checks_ = QSqlQuery(db);
        characters_ = QSqlQuery(db);
        confusions_ = QSqlQuery(db);
        // Must be set before exec. Qt then need not cache rows already passed, which keeps memory
        // use independent of the file's size.
        for (QSqlQuery* query : {&checks_, &characters_, &confusions_})
            query->setForwardOnly(true);
        QSqlQuery count(db);
        const bool read =
            count.exec(statements.count) && count.next() && checks_.exec(statements.checks) &&
            characters_.exec(statements.characters) && confusions_.exec(statements.confusions);
        if (!read) {
            // The chain above stops at the first statement that fails, so the error kept is that
            // one's.
            for (const QSqlQuery* query : {&count, &checks_, &characters_, &confusions_})
                if (query->lastError().isValid() && error_.isEmpty())
                    error_ = query->lastError().text();
            return;
        }
        count_ = count.value(0).toLongLong();
        // Both detail cursors stand on their first unused row from here on; next() relies on that,
        // and the flags tell whether such a row exists.
        moreCharacters_ = characters_.next();
        moreConfusions_ = confusions_.next();
    }
    ~FileChecks() {
        // The queries let go of the connection before it is removed.
        for (QSqlQuery* query : {&checks_, &characters_, &confusions_})
            *query = QSqlQuery();
        // The false stops Qt from reopening the connection just to close it. No handle may outlive
        // this line, since removeDatabase wants the connection unused; that is also why the
        // constructor keeps its handle local.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    FileChecks(const FileChecks&) = delete;
    FileChecks& operator=(const FileChecks&) = delete;

    const QString& error() const { return error_; }
    long long count() const { return count_; }

    // Moves to the next check: its row is row(), its characters come in `characters`.
    bool next(Tallies& characters) {
        // Merges by id. With checks 3 and 5 and character rows for 3, 3, 4, 5, the first call
        // takes both rows of 3 and stops at 4; the second skips 4, which belongs to no check, and
        // takes 5. A row with a higher id stays under its cursor for a later call, so all three
        // statements must sort by id ascending.
        if (!error_.isEmpty() || !checks_.next())
            return false;
        const qlonglong id = checks_.value(0).toLongLong();
        // The caller may have moved the map away after the last check; clearing puts it back into
        // a known state and drops old tallies.
        characters.clear();
        for (; moreCharacters_ && characters_.value(0).toLongLong() <= id;
             moreCharacters_ = characters_.next())
            if (characters_.value(0).toLongLong() == id) {
                CharacterTally& tally = characters[characterOf(characters_.value(1))];
                tally.sent = characters_.value(2).toInt();
                tally.right = characters_.value(3).toInt();
            }
        // Runs after the character rows so that confusions join the tallies just filled. A
        // confusion whose character has no row of its own still makes an entry.
        for (; moreConfusions_ && confusions_.value(0).toLongLong() <= id;
             moreConfusions_ = confusions_.next())
            if (confusions_.value(0).toLongLong() == id)
                characters[characterOf(confusions_.value(1))]
                    .copiedAs[characterOf(confusions_.value(2))] = confusions_.value(3).toInt();
        return true;
    }
    // Valid only after next() returned true, and it moves on with the following call.
    const QSqlQuery& row() const { return checks_; }

private:
    QString name_;
    QString error_;
    QSqlQuery checks_;
    QSqlQuery characters_;
    QSqlQuery confusions_;
    long long count_ = 0;
    bool moreCharacters_ = false;
    bool moreConfusions_ = false;
};

// The column order is a contract with copyCheckOf, which reads by position, while column 0 is the
// id that next() merges on. A new column is best added at the end, or the indexes there must
// shift.
const CheckStatements& copyStatements() {
    static const CheckStatements statements{
        QStringLiteral("SELECT COUNT(*) FROM checks"),
        QStringLiteral("SELECT id, time_ms, speed, effective_speed, character_set, source, "
                       "session, score, sent_count, right_count, stopped, from_file FROM checks "
                       "ORDER BY id"),
        QStringLiteral("SELECT check_id, character, sent_count, right_count "
                       "FROM check_characters ORDER BY check_id, character"),
        QStringLiteral("SELECT check_id, character, copied_as, count FROM check_confusions "
                       "ORDER BY check_id, character, copied_as"),
    };
    return statements;
}

// Takes the tallies over instead of copying them; the caller's map is refilled by the next
// FileChecks::next().
CheckRecord copyCheckOf(const QSqlQuery& row, Tallies&& characters) {
    CheckRecord check;
    check.timeMs = row.value(1).toLongLong();
    check.speed = row.value(2).toDouble();
    check.effectiveSpeed = row.value(3).toDouble();
    check.characterSet = row.value(4).toString().toStdU16String();
    check.source = row.value(5).toInt();
    check.session = row.value(6).toInt();
    check.score = row.value(7).toInt();
    check.sentCount = row.value(8).toInt();
    check.rightCount = row.value(9).toInt();
    check.stopped = row.value(10).toBool();
    check.fromFile = row.value(11).toBool();
    check.characters = std::move(characters);
    return check;
}

// Column order is tied to sendingCheckOf in the same way. The tallies share the copy checks'
// layout, with keyed_as in the place of copied_as, so one merge serves both.
const CheckStatements& sendingStatements() {
    static const CheckStatements statements{
        QStringLiteral("SELECT COUNT(*) FROM sending_checks"),
        QStringLiteral("SELECT id, time_ms, key_mode, key_wpm, expected, decoded, score, "
                       "sent_count, right_count, fist_wpm, dit_dah_ratio, element_space, "
                       "character_space, word_space, evenness_percent FROM sending_checks "
                       "ORDER BY id"),
        QStringLiteral("SELECT check_id, character, sent_count, right_count "
                       "FROM sending_characters ORDER BY check_id, character"),
        QStringLiteral("SELECT check_id, character, keyed_as, count FROM sending_confusions "
                       "ORDER BY check_id, character, keyed_as"),
    };
    return statements;
}

double figureOf(const QVariant& value) {
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

SendingCheck sendingCheckOf(const QSqlQuery& row, Tallies&& characters) {
    SendingCheck check;
    check.timeMs = row.value(1).toLongLong();
    check.keyMode = row.value(2).toInt();
    check.keyWpm = figureOf(row.value(3));
    check.expected = row.value(4).toString().toStdU16String();
    check.decoded = row.value(5).toString().toStdU16String();
    check.score = row.value(6).toInt();
    check.sentCount = row.value(7).toInt();
    check.rightCount = row.value(8).toInt();
    // Filled by position: columns 9 to 14 must follow the order of the FistFigures members.
    check.fist = {figureOf(row.value(9)),  figureOf(row.value(10)), figureOf(row.value(11)),
                  figureOf(row.value(12)), figureOf(row.value(13)), figureOf(row.value(14))};
    check.characters = std::move(characters);
    return check;
}

// The header, the file's checks oldest id first, then `unsaved`, into `file`; the file is
// replaced only when every line is written.
template <class Record, class RecordOf, class LineOf>
CsvOutcome writeCsv(const QString& databasePath, const CheckStatements& statements,
                    RecordOf recordOf, const QString& header, LineOf lineOf,
                    const std::vector<Record>& unsaved, const QString& file,
                    const CsvProgress& progress) {
    const auto failed = [](const QString& why) {
        return CsvOutcome{CsvOutcome::Result::Failed, why};
    };
    // Writes to a temporary file beside the target. Returning without commit(), as the failure
    // paths below do, discards it.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return failed(out.errorString());
    // Write results are not checked one by one: QSaveFile remembers a write error and commit()
    // then fails.
    out.write(header.toUtf8());

    // Stays empty when there is no database path; then only the unsaved checks are written.
    std::optional<FileChecks> fileChecks;
    if (!databasePath.isEmpty()) {
        fileChecks.emplace(databasePath, statements);
        if (!fileChecks->error().isEmpty())
            return failed(QStringLiteral("the statistics could not be read from %1 (%2)")
                              .arg(QDir::toNativeSeparators(databasePath), fileChecks->error()));
    }
    const long long total = (fileChecks ? fileChecks->count() : 0) + (long long)(unsaved.size());
    long long written = 0;
    // Returns false only when the progress callback asks to stop. Without a callback the export
    // cannot be cancelled.
    const auto wrote = [&](const Record& check) {
        out.write(lineOf(check).toUtf8());
        ++written;
        return written % kProgressEvery != 0 || !progress || progress(written, total);
    };
    Tallies characters;
    while (fileChecks && fileChecks->next(characters))
        if (!wrote(recordOf(fileChecks->row(), std::move(characters)))) {
            out.cancelWriting();
            return {CsvOutcome::Result::Cancelled, {}};
        }
    for (const Record& pending : unsaved)
        if (!wrote(pending)) {
            out.cancelWriting();
            return {CsvOutcome::Result::Cancelled, {}};
        }
    // Brings the display to the end whatever the count; its answer is ignored, as all lines are
    // written. With no checks at all it reports 0 of 0, so a callback must not divide by the
    // total.
    if (progress)
        progress(written, total);
    if (!out.commit())
        return failed(out.errorString());
    return {};
}

} // namespace

// Makes one cell. A leading character that a spreadsheet would take for the start of a formula
// gets an apostrophe before it; then commas, quotes or line breaks cause quoting. So =1,2 becomes
// "'=1,2" with the apostrophe inside the quotes.
QString csvCell(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString cell = text;
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
        return cell;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a"b becomes "a""b".
    cell.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

// The names must stay in the order in which csvLine writes its cells.
QString csvHeader() {
    return QStringLiteral("time,speed_wpm,effective_speed_wpm,character_set,source,session,score,"
                          "sent,right,characters,copied_as,stopped,from_file\n");
}

// Whole numbers skip csvCell, as they hold no comma, quote or line break. The tally columns need
// it, because a practised character may itself be special: a tally starting with + would otherwise
// open the cell like a formula.
QString csvLine(const CheckRecord& check) {
    return QStringList{csvCell(isoTime(check.timeMs)),
                       csvCell(QString::number(check.speed)),
                       csvCell(QString::number(check.effectiveSpeed)),
                       csvCell(QString::fromStdU16String(check.characterSet)),
                       QString::number(check.source),
                       QString::number(check.session),
                       QString::number(check.score),
                       QString::number(check.sentCount),
                       QString::number(check.rightCount),
                       csvCell(charactersColumn(check.characters)),
                       csvCell(copiedAsColumn(check.characters)),
                       QString::number(int(check.stopped)),
                       QString::number(int(check.fromFile))}
               .join(QLatin1Char(',')) +
           QLatin1Char('\n');
}

// Same order as the cells of sendingCsvLine; the tally text has the copy export's form, under
// keyed_as.
QString sendingCsvHeader() {
    return QStringLiteral("time,key_mode,key_wpm,expected,decoded,score,sent,right,characters,"
                          "keyed_as,fist_wpm,dit_dah_ratio,element_space,character_space,"
                          "word_space,evenness_percent\n");
}

// Figures that were not measured leave their cells empty but keep their commas, so later columns
// do not shift.
QString sendingCsvLine(const SendingCheck& check) {
    const FistFigures& fist = check.fist;
    return QStringList{csvCell(isoTime(check.timeMs)),
                       QString::number(check.keyMode),
                       csvCell(figureCell(check.keyWpm)),
                       csvCell(QString::fromStdU16String(check.expected)),
                       csvCell(QString::fromStdU16String(check.decoded)),
                       QString::number(check.score),
                       QString::number(check.sentCount),
                       QString::number(check.rightCount),
                       csvCell(charactersColumn(check.characters)),
                       csvCell(copiedAsColumn(check.characters)),
                       csvCell(figureCell(fist.wpm)),
                       csvCell(figureCell(fist.ditDahRatio)),
                       csvCell(figureCell(fist.elementSpace)),
                       csvCell(figureCell(fist.characterSpace)),
                       csvCell(figureCell(fist.wordSpace)),
                       csvCell(figureCell(fist.evennessPercent))}
               .join(QLatin1Char(',')) +
           QLatin1Char('\n');
}

// Blocks until the file is written, cancelled or failed. Unsaved checks follow those of the
// database and are not compared with them, so a check present in both appears twice.
CsvOutcome writeChecksCsv(const QString& databasePath, const std::vector<CheckRecord>& unsaved,
                          const QString& file, const CsvProgress& progress) {
    return writeCsv(databasePath, copyStatements(), copyCheckOf, csvHeader(), csvLine, unsaved,
                    file, progress);
}

CsvOutcome writeSendingCsv(const QString& databasePath, const std::vector<SendingCheck>& unsaved,
                           const QString& file, const CsvProgress& progress) {
    return writeCsv(databasePath, sendingStatements(), sendingCheckOf, sendingCsvHeader(),
                    sendingCsvLine, unsaved, file, progress);
}

} // namespace copycheck
