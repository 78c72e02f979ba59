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

namespace copycheck {

namespace {

constexpr long long kProgressEvery = 500; // checks between two progress reports

QString characterText(char16_t character) { return QString(QChar(character)); }

char16_t characterOf(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? char16_t(0) : text.front().unicode();
}

// A time stamp no calendar holds (a file edited by hand) is written as the number it is.
QString isoTime(std::int64_t timeMs) {
    if (!drawableTime(timeMs))
        return QString::number(timeMs);
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// "a:2/3 b:1/1": right of sent per character; "a>x:1": a copied as x once.
QString charactersColumn(const CheckRecord& check) {
    QStringList parts;
    for (const auto& [character, tally] : check.characters)
        parts << characterText(character) +
                     QStringLiteral(":%1/%2").arg(tally.right).arg(tally.sent);
    return parts.join(QLatin1Char(' '));
}

QString copiedAsColumn(const CheckRecord& check) {
    QStringList parts;
    for (const auto& [character, tally] : check.characters)
        for (const auto& [copiedAs, count] : tally.copiedAs)
            parts << characterText(character) + QLatin1Char('>') + characterText(copiedAs) +
                         QStringLiteral(":%1").arg(count);
    return parts.join(QLatin1Char(' '));
}

// The checks of a statistics file, read through a connection of their own on the calling thread:
// three cursors in the order of the checks' ids, merged as they go, so that even a large file is
// written without holding it in memory.
class FileChecks {
public:
    explicit FileChecks(const QString& path)
        : name_(QStringLiteral("copycheck-export-") + QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            error_ = db.lastError().text();
            return;
        }
        checks_ = QSqlQuery(db);
        characters_ = QSqlQuery(db);
        confusions_ = QSqlQuery(db);
        for (QSqlQuery* query : {&checks_, &characters_, &confusions_})
            query->setForwardOnly(true);
        QSqlQuery count(db);
        const bool read =
            count.exec(QStringLiteral("SELECT COUNT(*) FROM checks")) && count.next() &&
            checks_.exec(QStringLiteral(
                "SELECT id, time_ms, speed, effective_speed, character_set, source, session, "
                "score, sent_count, right_count, stopped, from_file FROM checks ORDER BY id")) &&
            characters_.exec(
                QStringLiteral("SELECT check_id, character, sent_count, right_count "
                               "FROM check_characters ORDER BY check_id, character")) &&
            confusions_.exec(QStringLiteral("SELECT check_id, character, copied_as, count FROM "
                                            "check_confusions ORDER BY check_id, character, "
                                            "copied_as"));
        if (!read) {
            for (const QSqlQuery* query : {&count, &checks_, &characters_, &confusions_})
                if (query->lastError().isValid() && error_.isEmpty())
                    error_ = query->lastError().text();
            return;
        }
        count_ = count.value(0).toLongLong();
        moreCharacters_ = characters_.next();
        moreConfusions_ = confusions_.next();
    }
    ~FileChecks() {
        // The queries let go of the connection before it is removed.
        for (QSqlQuery* query : {&checks_, &characters_, &confusions_})
            *query = QSqlQuery();
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    FileChecks(const FileChecks&) = delete;
    FileChecks& operator=(const FileChecks&) = delete;

    const QString& error() const { return error_; }
    long long count() const { return count_; }

    bool next(CheckRecord& check) {
        if (!error_.isEmpty() || !checks_.next())
            return false;
        const qlonglong id = checks_.value(0).toLongLong();
        check = CheckRecord{};
        check.timeMs = checks_.value(1).toLongLong();
        check.speed = checks_.value(2).toDouble();
        check.effectiveSpeed = checks_.value(3).toDouble();
        check.characterSet = checks_.value(4).toString().toStdU16String();
        check.source = checks_.value(5).toInt();
        check.session = checks_.value(6).toInt();
        check.score = checks_.value(7).toInt();
        check.sentCount = checks_.value(8).toInt();
        check.rightCount = checks_.value(9).toInt();
        check.stopped = checks_.value(10).toBool();
        check.fromFile = checks_.value(11).toBool();
        for (; moreCharacters_ && characters_.value(0).toLongLong() <= id;
             moreCharacters_ = characters_.next())
            if (characters_.value(0).toLongLong() == id) {
                CharacterTally& tally = check.characters[characterOf(characters_.value(1))];
                tally.sent = characters_.value(2).toInt();
                tally.right = characters_.value(3).toInt();
            }
        for (; moreConfusions_ && confusions_.value(0).toLongLong() <= id;
             moreConfusions_ = confusions_.next())
            if (confusions_.value(0).toLongLong() == id)
                check.characters[characterOf(confusions_.value(1))]
                    .copiedAs[characterOf(confusions_.value(2))] = confusions_.value(3).toInt();
        return true;
    }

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

} // namespace

QString csvCell(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString cell = text;
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
        return cell;
    cell.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

QString csvHeader() {
    return QStringLiteral("time,speed_wpm,effective_speed_wpm,character_set,source,session,score,"
                          "sent,right,characters,copied_as,stopped,from_file\n");
}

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
                       csvCell(charactersColumn(check)),
                       csvCell(copiedAsColumn(check)),
                       QString::number(int(check.stopped)),
                       QString::number(int(check.fromFile))}
               .join(QLatin1Char(',')) +
           QLatin1Char('\n');
}

CsvOutcome writeChecksCsv(const QString& databasePath, const std::vector<CheckRecord>& unsaved,
                          const QString& file, const CsvProgress& progress) {
    const auto failed = [](const QString& why) {
        return CsvOutcome{CsvOutcome::Result::Failed, why};
    };
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return failed(out.errorString());
    out.write(csvHeader().toUtf8());

    std::optional<FileChecks> fileChecks;
    if (!databasePath.isEmpty()) {
        fileChecks.emplace(databasePath);
        if (!fileChecks->error().isEmpty())
            return failed(QStringLiteral("the statistics could not be read from %1 (%2)")
                              .arg(QDir::toNativeSeparators(databasePath), fileChecks->error()));
    }
    const long long total = (fileChecks ? fileChecks->count() : 0) + (long long)(unsaved.size());
    long long written = 0;
    const auto wrote = [&](const CheckRecord& check) {
        out.write(csvLine(check).toUtf8());
        ++written;
        return written % kProgressEvery != 0 || !progress || progress(written, total);
    };
    CheckRecord check;
    while (fileChecks && fileChecks->next(check))
        if (!wrote(check)) {
            out.cancelWriting();
            return {CsvOutcome::Result::Cancelled, {}};
        }
    for (const CheckRecord& pending : unsaved)
        if (!wrote(pending)) {
            out.cancelWriting();
            return {CsvOutcome::Result::Cancelled, {}};
        }
    if (progress)
        progress(written, total);
    if (!out.commit())
        return failed(out.errorString());
    return {};
}

} // namespace copycheck
