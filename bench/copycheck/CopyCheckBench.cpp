// Times the copy check's three costly moments, each beside a peer measured in the same run:
// aligning 1000 groups with 5 % errors (peer: the plain full Levenshtein table with traceback),
// opening the statistics over 100,000 stored checks until both charts are drawn (peer: summing
// every check's characters as a store without running totals would), and storing one check
// (peer: the same rows with SQLite's default rollback journal and full sync); and the drill's
// counts over its 30 days, with the learner's sending checks or without (peer: one join over
// the views of file and memory).
#include "bench/support/MedianTime.h"
#include "copycheck/CopyAlignment.h"
#include "copycheck/CopyProgress.h"
#include "copycheck/CopyStatistics.h"
#include "copycheck/CopyStatisticsWindow.h"
#include "practice/RandomDraw.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace copycheck;

namespace {

// Goes into the printed lines only. Calls of medianMs without a count use its own default, so the
// two have to agree for those lines to hold.
constexpr int kRuns = 5;
constexpr int kStoredChecks = 100000;
// The stored checks come every ten minutes from this time on.
constexpr std::int64_t kFirstCheckMs = 1'700'000'000'000;
// Ten minutes apart, 100,000 checks span about 694 days, far more than the drill's 30 days, so the
// drill's query has to leave most of the file out.
constexpr std::int64_t kCheckEveryMs = 600'000;
// 40 characters without a space, so a drawn character can't be mistaken for the gap between two
// groups.
const std::u16string kSet = u"abcdefghijklmnopqrstuvwxyz0123456789=?/.";

// Joins groups of five with single spaces and none at either end: 1000 groups make 5000 + 999 =
// 5999 characters, 10 groups make 59. The text depends only on the state of the generator passed
// in, which moves on with each character.
std::u16string randomGroups(practice::RandomDraw& random, int groups) {
    std::u16string text;
    for (int g = 0; g < groups; ++g) {
        if (g > 0)
            text += u' ';
        for (int i = 0; i < 5; ++i)
            text += kSet[random.below(kSet.size())];
    }
    return text;
}

// Every twentieth character slips: taken for another, missed, or followed by an extra one.
std::u16string copyWithSlips(practice::RandomDraw& random, std::u16string_view sent) {
    std::u16string copy;
    for (char16_t unit : sent) {
        // Spaces are kept without drawing a number, so only the 5000 characters of 1000 groups can
        // slip, about 250 of them. The three kinds of slip are equally likely, which keeps the
        // copy about as long as the text sent.
        if (unit == u' ' || random.below(20) != 0) {
            copy += unit;
            continue;
        }
        switch (random.below(3)) {
        case 0:
            // The draw can hit the character that was sent, once in 40 times on average, so
            // slightly fewer than 5 % end up as real errors.
            copy += kSet[random.below(kSet.size())];
            break;
        case 1:
            break;
        default:
            copy += unit;
            copy += kSet[random.below(kSet.size())];
        }
    }
    return copy;
}

// The textbook way: the whole (n+1)×(m+1) table, then the walk back for the marks.
std::vector<AlignedCell> fullTableAlignment(std::u16string_view sent, std::u16string_view copy) {
    const std::u16string s = normalizeCopyText(sent);
    const std::u16string c = normalizeCopyText(copy);
    const std::size_t width = c.size() + 1;
    // cost[i * width + j] is the least number of errors between the first i characters sent and
    // the first j copied. For 1000 groups that is about 6000 × 6000, or 36 million ints, and the
    // walk back needs them all.
    std::vector<int> cost((s.size() + 1) * width);
    // Against an empty text each copied character is an extra one, so the first row counts 0, 1, 2
    // and so on. The first column does the same for missed characters.
    for (std::size_t j = 0; j <= c.size(); ++j)
        cost[j] = int(j);
    for (std::size_t i = 1; i <= s.size(); ++i) {
        cost[i * width] = int(i);
        for (std::size_t j = 1; j <= c.size(); ++j)
            cost[i * width + j] =
                std::min({cost[(i - 1) * width + j - 1] + (s[i - 1] == c[j - 1] ? 0 : 1),
                          cost[(i - 1) * width + j] + 1, cost[i * width + j - 1] + 1});
    }
    std::vector<AlignedCell> cells;
    std::size_t i = s.size();
    std::size_t j = c.size();
    // Starts at the far corner and asks which neighbour explains each cost, preferring a pair,
    // then a missed character, then an extra one. With "ab" sent and "b" copied the corner costs
    // 1: the two b's pair at no cost, which leads to i = 1, j = 0, and the a is marked as missed.
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 &&
            cost[i * width + j] == cost[(i - 1) * width + j - 1] + (s[i - 1] == c[j - 1] ? 0 : 1)) {
            // The indices step down first because row i of the table stands for character i - 1 of
            // the text.
            --i;
            --j;
            cells.push_back({s[i] == c[j] ? Mark::Correct : Mark::Wrong, s[i], c[j]});
        } else if (i > 0 && cost[i * width + j] == cost[(i - 1) * width + j] + 1) {
            --i;
            cells.push_back({Mark::Missed, s[i], 0});
        } else {
            // j is above 0 here: in column 0 the cost is i, one more than the row above, so the
            // branch for missed characters has already taken that case.
            --j;
            cells.push_back({Mark::Extra, 0, c[j]});
        }
    }
    // The cells were gathered from the end of the text to its start.
    std::reverse(cells.begin(), cells.end());
    return cells;
}

void benchAlignment() {
    // A fixed seed gives the same texts at every start of the program, and both alignments get the
    // same pair, so their times can be compared.
    practice::RandomDraw random(15);
    const std::u16string sent = randomGroups(random, 1000);
    const std::u16string copy = copyWithSlips(random, sent);
    CopyAlignment banded;
    std::vector<AlignedCell> full;
    const double bandedMs = medianMs([&] { banded = alignCopy(sent, copy); });
    const double fullMs = medianMs([&] { full = fullTableAlignment(sent, copy); });
    std::printf("Alignment of 1000 groups (%zu against %zu characters, %d%% scored):\n"
                "  banded alignment      %8.2f ms   (goal under 50 ms)\n"
                "  full Levenshtein peer %8.2f ms   ratio %.1f× faster\n",
                sent.size(), copy.size(), banded.score, bandedMs, fullMs, fullMs / bandedMs);
}

// Makes a full record by really aligning ten random groups with a faulty copy, so score, counts
// and character tallies agree with each other as they would for a learner's check.
CheckRecord checkOf(practice::RandomDraw& random, std::int64_t timeMs) {
    const std::u16string sent = randomGroups(random, 10);
    const CopyAlignment alignment = alignCopy(sent, copyWithSlips(random, sent));
    CheckRecord check;
    check.timeMs = timeMs;
    check.speed = 20;
    check.effectiveSpeed = 12;
    check.characterSet = kSet;
    check.source = 1 + int(random.below(3));
    check.session = 11;
    check.score = alignment.score;
    check.sentCount = alignment.sentCount;
    check.rightCount = alignment.rightCount;
    check.characters = tallyCharacters(alignment);
    return check;
}

// Reports a failed statement on stderr together with its text. Filling the file stops on the false
// it returns, while the peers ignore it and rely on the message.
bool exec(QSqlQuery& query, const QString& statement) {
    if (query.exec(statement))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(query.lastError().text()));
    return false;
}

// Fills the store's own file with checks in one transaction (store() would take one each).
bool fillWithChecks(const QString& path, int count) {
    practice::RandomDraw random(99);
    CopyStatistics(path).store(checkOf(random, 0)); // lays out the schema
    bool ok = true;
    {
        // The block ends the life of the handle and the queries before removeDatabase, because Qt
        // warns about a connection that is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery check(db);
        // Prepared once and run for each check. The literals 20, 12 and 11 repeat what checkOf()
        // sets for speed, effective speed and session, so a change there has to be made here too.
        check.prepare(QStringLiteral(
            "INSERT INTO checks (time_ms, speed, effective_speed, character_set, source, "
            "session, score, sent_count, right_count) VALUES (?, 20, 12, ?, ?, 11, ?, ?, ?)"));
        QSqlQuery character(db);
        character.prepare(QStringLiteral("INSERT INTO check_characters VALUES (?, ?, ?, ?)"));
        // Starts at 1 because the check stored above for the schema is the first, which makes
        // count checks in all. Any failure clears ok and ends the loop.
        for (int i = 1; ok && i < count; ++i) {
            const CheckRecord record =
                checkOf(random, kFirstCheckMs + std::int64_t(i) * kCheckEveryMs);
            check.addBindValue(qlonglong(record.timeMs));
            check.addBindValue(QString::fromStdU16String(record.characterSet));
            check.addBindValue(record.source);
            check.addBindValue(record.score);
            check.addBindValue(record.sentCount);
            check.addBindValue(record.rightCount);
            ok = check.exec();
            // Read before the next check goes in, since this id is what ties the character rows to
            // their check.
            const QVariant id = check.lastInsertId();
            for (const auto& [unit, tally] : record.characters) {
                character.addBindValue(id);
                character.addBindValue(QString(QChar(unit)));
                character.addBindValue(tally.sent);
                character.addBindValue(tally.right);
                ok = ok && character.exec();
            }
        }
        QSqlQuery totals(db);
        // The rows inserted directly don't pass through store(), so the totals are rebuilt from
        // all character rows, including those of the first check. Deleting first keeps that check
        // from being counted twice. The commit comes only if everything before it worked;
        // otherwise nothing of the transaction stays in the file.
        ok = ok && exec(totals, QStringLiteral("DELETE FROM character_totals")) &&
             exec(totals, QStringLiteral("INSERT INTO character_totals SELECT character, "
                                         "SUM(sent_count), SUM(right_count) FROM "
                                         "check_characters GROUP BY character")) &&
             db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Every point of every check handed to the chart: what the time chart would cost without
// keeping only what can be drawn.
double everyPointChartMs(CopyStatistics& statistics) {
    return medianMs(
        [&] {
            const std::vector<ScorePoint> points = statistics.scoresOverTime();
            std::vector<int> scores;
            for (const ScorePoint& point : points)
                scores.push_back(point.score);
            // Has to give one average for each score, as the loop below uses the same index for
            // both.
            const std::vector<double> trend = movingAverage(scores, kMovingAverageChecks);
            QList<QPointF> scoreLine;
            QList<QPointF> trendLine;
            for (std::size_t i = 0; i < points.size(); ++i) {
                scoreLine.append(QPointF(double(points[i].timeMs), points[i].score));
                trendLine.append(QPointF(double(points[i].timeMs), trend[i]));
            }
            // The view owns the chart and the chart owns the series added to it, so each run frees
            // everything when the view goes.
            QChartView view(new QChart());
            view.resize(880, 400);
            auto* scoreSeries = new QLineSeries;
            auto* trendSeries = new QLineSeries;
            view.chart()->addSeries(scoreSeries);
            view.chart()->addSeries(trendSeries);
            view.chart()->createDefaultAxes();
            // Hands over the whole list at once, which makes the series signal one change instead
            // of one for each point. The axes are made again afterwards because their ranges come
            // from the points present at the time of the call.
            scoreSeries->replace(scoreLine);
            trendSeries->replace(trendLine);
            view.chart()->createDefaultAxes();
            view.show();
            // Paints into a pixmap before it returns, so the drawing falls inside the measured
            // time; show() alone would leave it to the event loop.
            view.grab();
        },
        3);
}

void benchOpening(const QString& path) {
    std::size_t checks = 0;
    std::vector<double> barsRuns;
    std::vector<double> timeRuns;
    const double totalMs = medianMs([&] {
        const auto start = std::chrono::steady_clock::now();
        // Opened anew inside each run, so the time includes opening the file and not only reading
        // from it.
        CopyStatistics statistics(path);
        TCopyStatisticsWindow window(statistics);
        window.show(); // reads the statistics; the characters page comes first
        window.characterChart().grab();
        const auto barsDrawn = std::chrono::steady_clock::now();
        // The second time starts where the first ends, so it covers switching the page and drawing
        // its chart in a window that is already open.
        window.tabs().setCurrentWidget(&window.timePage());
        window.timeChart().grab();
        const auto end = std::chrono::steady_clock::now();
        // Both parts come from the same runs as the total, but each gets its own median, so the
        // two printed parts need not add up to the printed total.
        barsRuns.push_back(std::chrono::duration<double, std::milli>(barsDrawn - start).count());
        timeRuns.push_back(std::chrono::duration<double, std::milli>(end - barsDrawn).count());
        checks = statistics.scoresOverTime().size();
    });
    std::sort(barsRuns.begin(), barsRuns.end());
    std::sort(timeRuns.begin(), timeRuns.end());
    // The middle of the sorted times: of five runs, index 2.
    const double barsMs = barsRuns[barsRuns.size() / 2];
    const double timeMs = timeRuns[timeRuns.size() / 2];
    CopyStatistics statistics(path);
    const double everyPointMs = everyPointChartMs(statistics);
    const double peerMs = medianMs([&] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "peer");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        // Rows are read once from first to last, so Qt needn't keep those already passed.
        query.setForwardOnly(true);
        exec(query, QStringLiteral("SELECT character, SUM(sent_count), SUM(right_count) FROM "
                                   "check_characters GROUP BY character"));
        // SQLite works out rows as they are fetched, so the query has to be walked to its end for
        // its full cost to count.
        while (query.next()) {
        }
        query.finish();
        db.close();
        // Lets go of the handle so that the name can be removed; the next run adds a connection
        // under the same name.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    });
    std::printf("Opening the statistics over %zu checks (median of %d):\n"
                "  to the drawn per-character chart %8.2f ms   (goal under 200 ms)\n"
                "    peer: per-character sums over every check's rows %8.2f ms, ratio %.1f\n"
                "  then the over-time page drawn    %8.2f ms\n"
                "    peer: the same chart fed every point          %8.2f ms, ratio %.1f\n"
                "  both charts drawn                %8.2f ms   (goal under 200 ms)\n",
                checks, kRuns, barsMs, peerMs, peerMs / barsMs, timeMs, everyPointMs,
                everyPointMs / timeMs, totalMs);
}

void benchStoring(const QString& path, const QString& peerPath) {
    practice::RandomDraw random(7);
    CopyStatistics statistics(path);
    // Later than the last filled check, which lies at 1,759,999,400,000 ms, so new checks join at
    // the end of the time line. Each run takes the next millisecond.
    std::int64_t time = 1'800'000'000'000;
    // Making the random check is timed too, here and in the peer alike, so it weighs on both
    // sides.
    const double storeMs = medianMs([&] { statistics.store(checkOf(random, ++time)); }, 51);

    // Lays out the same tables in the peer's own file. The temporary store is gone at the end of
    // the statement, which matters because SQLite can leave WAL mode only when no other connection
    // has the file open.
    CopyStatistics(peerPath).store(checkOf(random, 0));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "rollback");
    db.setDatabaseName(peerPath);
    db.open();
    QSqlQuery query(db);
    exec(query, QStringLiteral("PRAGMA journal_mode=DELETE"));
    exec(query, QStringLiteral("PRAGMA synchronous=FULL"));
    const double peerMs = medianMs(
        [&] {
            const CheckRecord record = checkOf(random, ++time);
            // One transaction holds the check and its character rows; without it each insert would
            // be committed and synced by itself.
            db.transaction();
            query.prepare(QStringLiteral("INSERT INTO checks (time_ms, speed, effective_speed, "
                                         "character_set, source, session, score, sent_count, "
                                         "right_count) VALUES (?, 20, 12, ?, 1, 11, ?, ?, ?)"));
            query.addBindValue(qlonglong(record.timeMs));
            query.addBindValue(QString::fromStdU16String(record.characterSet));
            query.addBindValue(record.score);
            query.addBindValue(record.sentCount);
            query.addBindValue(record.rightCount);
            query.exec();
            // Must be read here: the same query object is prepared for the character rows next,
            // and their inserts would replace the id.
            const QVariant id = query.lastInsertId();
            for (const auto& [unit, tally] : record.characters) {
                query.prepare(QStringLiteral("INSERT INTO check_characters VALUES (?, ?, ?, ?)"));
                query.addBindValue(id);
                query.addBindValue(QString(QChar(unit)));
                query.addBindValue(tally.sent);
                query.addBindValue(tally.right);
                query.exec();
            }
            db.commit();
        },
        51);
    query.finish();
    db.close();
    std::printf("Storing one check (median of 51) into a file of %d checks:\n"
                "  store (WAL, normal sync) %6.3f ms   (goal under 5 ms)\n"
                "  peer: rollback journal, full sync %6.3f ms, ratio %.1f\n",
                kStoredChecks, storeMs, peerMs, peerMs / storeMs);
}

// The weak-character drill's counts over its 30 days, the last 4320 of the file's checks, with
// and without 1000 sending checks in those days beside them (peer: the copy checks' counts by
// one join over the views of file and memory, as the store once read them).
void benchDrillCounts(const QString& path) {
    // The time of the last check that fillWithChecks() wrote, whose loop ends at kStoredChecks -
    // 1.
    const std::int64_t lastMs = kFirstCheckMs + std::int64_t(kStoredChecks - 1) * kCheckEveryMs;
    // The cast comes first because 30 days are 2,592,000,000 ms, more than a 32-bit int can hold.
    const std::int64_t sinceMs = lastMs - std::int64_t(kDrillDays) * 24 * 3600 * 1000;
    practice::RandomDraw random(3);
    CopyStatistics statistics(path);
    for (int i = 0; i < 1000; ++i) {
        const std::u16string expected = randomGroups(random, 10);
        const CopyAlignment alignment = alignCopy(expected, copyWithSlips(random, expected));
        SendingCheck check;
        // Steps back 2000 seconds at a time. The last, 999 × 2,000,000 = 1,998,000,000 ms, still
        // lies within the 30 days and still fits in an int; with 1100 checks the product would
        // overflow.
        check.timeMs = lastMs - i * 2'000'000;
        check.keyWpm = 18;
        check.expected = expected;
        check.score = alignment.score;
        check.sentCount = alignment.sentCount;
        check.rightCount = alignment.rightCount;
        check.characters = tallyCharacters(alignment);
        statistics.storeSending(check);
    }
    std::size_t characters = 0;
    // The sending checks are already in the file here, so this is the cost of the copy checks'
    // counts with the others stored beside them.
    const double copyMs = medianMs([&] { characters = statistics.recentCounts(sinceMs).size(); });
    const double bothMs = medianMs(
        [&] { characters = statistics.recentCounts(sinceMs, DrillCounts::CopyAndSending).size(); });
    double peerMs = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "views");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        // Runs once, outside the measured time. The views are temporary because SQLite lets only
        // temporary views reach across attached databases, and this way they leave nothing in the
        // file. The tables in memory stay empty, so the peer pays for the union without getting
        // more rows.
        for (const char* statement :
             {"ATTACH DATABASE ':memory:' AS unsaved",
              "CREATE TABLE unsaved.checks (id INTEGER PRIMARY KEY, time_ms INTEGER)",
              "CREATE TABLE unsaved.check_characters (check_id INTEGER, character TEXT, "
              "sent_count INTEGER, right_count INTEGER)",
              "CREATE TEMP VIEW every_check AS SELECT id, time_ms FROM main.checks UNION ALL "
              "SELECT id, time_ms FROM unsaved.checks",
              "CREATE TEMP VIEW every_check_character AS SELECT * FROM main.check_characters "
              "UNION ALL SELECT * FROM unsaved.check_characters"})
            exec(query, QLatin1String(statement));
        peerMs = medianMs([&] {
            query.prepare(QStringLiteral(
                "SELECT cc.character, SUM(cc.sent_count), SUM(cc.right_count) FROM every_check c "
                "JOIN every_check_character cc ON cc.check_id = c.id WHERE c.time_ms >= ? "
                "GROUP BY cc.character"));
            query.addBindValue(qlonglong(sinceMs));
            query.exec();
            // Fetches every group, as the counts of the store would need them all.
            while (query.next()) {
            }
        });
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("views"));
    std::printf("The drill's counts over %d days of a file of %d checks (median of %d), %zu "
                "characters:\n"
                "  copy checks                            %8.2f ms\n"
                "    peer: one join over the views        %8.2f ms, ratio %.1f\n"
                "  with 1000 sending checks counted too   %8.2f ms\n",
                kDrillDays, kStoredChecks, kRuns, characters, copyMs, peerMs, peerMs / copyMs,
                bothMs);
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before any widget is made, and the benchmarks of the charts make several.
    QApplication application(argc, argv);
    benchAlignment();
    // Removes the folder with both databases when main() returns, also after a failed fill.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stats.sqlite"));
    const auto fillStart = std::chrono::steady_clock::now();
    if (!fillWithChecks(path, kStoredChecks))
        return 1;
    std::printf(
        "(filled %d checks in %.1f s)\n", kStoredChecks,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count());
    // Comes first, while the file holds exactly the filled checks. The two after it add to the
    // same file: storing appends copy checks, and the drill's counts add 1000 sending checks.
    benchOpening(path);
    benchStoring(path, folder.filePath(QStringLiteral("peer.sqlite")));
    benchDrillCounts(path);
    return 0;
}
