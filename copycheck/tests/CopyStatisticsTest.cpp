// The statistics store on real SQLite files in a temporary folder.
#include "copycheck/CopyStatistics.h"
#include "copycheck/CsvExport.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace copycheck;

namespace {

// The score, counts and per-character tallies come from alignCopy and tallyCharacters, so the
// numbers expected in the tests follow from the two strings alone. Spaces are not counted: u"abcde
// abcde" copied as u"abxde abcd" gives 10 sent, 8 right, score 80. Fields not set here keep
// CheckRecord's defaults, which the export tests see as 0,0 for stopped and from_file.
CheckRecord sampleCheck(std::int64_t timeMs, int session, std::u16string sent, std::u16string copy,
                        int source = 1) {
    const CopyAlignment alignment = alignCopy(sent, copy);
    CheckRecord check;
    check.timeMs = timeMs;
    check.speed = 20;
    check.effectiveSpeed = 12.5;
    // The comma and the quote force the exported cell into quotes with the inner quote doubled, so
    // each export of a sample check also exercises the CSV escaping.
    check.characterSet = u"abc,\"d";
    check.source = source;
    check.session = session;
    check.score = alignment.score;
    check.sentCount = alignment.sentCount;
    check.rightCount = alignment.rightCount;
    check.characters = tallyCharacters(alignment);
    return check;
}

// A sending check of `expected` read as `decoded`, scored as the sending window scores it.
SendingCheck sendingCheck(std::int64_t timeMs, std::u16string expected, std::u16string decoded,
                          FistFigures fist = {18.5, 3.2, 1.1, 1.25, 0.9, 87.5}) {
    // The alignment must be made first, because both strings are moved into the check further down
    // and are not to be read after that.
    const CopyAlignment alignment = alignCopy(expected, decoded);
    SendingCheck check;
    check.timeMs = timeMs;
    check.keyMode = 2;
    check.keyWpm = 20;
    check.expected = std::move(expected);
    check.decoded = std::move(decoded);
    check.score = alignment.score;
    check.sentCount = alignment.sentCount;
    check.rightCount = alignment.rightCount;
    check.fist = fist;
    check.characters = tallyCharacters(alignment);
    return check;
}

// Stands for a figure that could not be measured. NaN is unequal even to itself, so a value read
// back has to be tested with std::isnan and not with ==.
constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

// Runs statements on a connection of the test's own, as another program would.
class OtherConnection {
public:
    // The connection name is the same for every object of this class, and Qt replaces a connection
    // when another is added under its name. So only one OtherConnection may live at a time, which
    // is why the tests keep them in inner blocks or open them last.
    explicit OtherConnection(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        opened_ = db.open();
    }
    ~OtherConnection() {
        {
            // This handle lives in a block of its own because removeDatabase expects that no
            // QSqlDatabase for the connection is still around. Without the block Qt would warn
            // that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString& statement) {
        // The false keeps Qt from opening the connection again by itself, so a failed open in the
        // constructor shows up as a failed statement here.
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (!opened_ || !query.exec(statement)) {
            // The statement and SQLite's error go to the test log, since the QVERIFY around the
            // call would only report that exec returned false.
            qWarning() << statement << query.lastError().text();
            return false;
        }
        return true;
    }
    // Gives the first column of the first row. A failed statement or an empty result gives an
    // invalid QVariant, which toInt turns into 0 and toString into an empty string.
    QVariant value(const QString& statement) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        return opened_ && query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }

private:
    QString name_ = QStringLiteral("other");
    bool opened_ = false;
};

// csvExporter hands back a callable that does the writing when it is called, here at once and on
// the test's own thread, with the second argument left at its empty value.
CsvOutcome exportAll(CopyStatistics& store, const QString& csv) {
    return store.csvExporter()(csv, {});
}

// A statistics file as an earlier version of the program left it, with one copy check of k and
// m (k once copied as r): each version's tables, the totals it kept, the triggers it had.
void writeOlderFile(const QString& path, int version) {
    // SQLite creates a missing file but not a missing folder, so the folder has to be there before
    // the connection opens. QVERIFY returns from the function it stands in, which is why this
    // helper returns void, and a failure here ends the helper but not the code of its caller.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    OtherConnection old(path);
    // The version 1 layout, with no session column and no totals. The one check sends k twice and
    // m twice with one of each right, so it has 4 sent, 2 right and score 50.
    const QStringList tables{
        QStringLiteral("CREATE TABLE checks (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
                       "speed REAL NOT NULL, effective_speed REAL NOT NULL, character_set TEXT "
                       "NOT NULL, source INTEGER NOT NULL, score INTEGER NOT NULL, sent_count "
                       "INTEGER NOT NULL, right_count INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE check_characters (check_id INTEGER NOT NULL, character TEXT "
                       "NOT NULL, sent_count INTEGER NOT NULL, right_count INTEGER NOT NULL, "
                       "PRIMARY KEY (check_id, character)) WITHOUT ROWID"),
        QStringLiteral("CREATE TABLE check_confusions (check_id INTEGER NOT NULL, character TEXT "
                       "NOT NULL, copied_as TEXT NOT NULL, count INTEGER NOT NULL, "
                       "PRIMARY KEY (check_id, character, copied_as)) WITHOUT ROWID"),
        QStringLiteral("INSERT INTO checks VALUES (1, 500, 18, 10, 'kmr', 1, 50, 4, 2)"),
        QStringLiteral("INSERT INTO check_characters VALUES (1, 'k', 2, 1), (1, 'm', 2, 1)"),
        QStringLiteral("INSERT INTO check_confusions VALUES (1, 'k', 'r', 1)")};
    // What version 2 adds. The totals are filled in by hand with the same numbers as the per-check
    // rows, since at this version no trigger exists to keep them in step.
    const QStringList second{
        QStringLiteral("ALTER TABLE checks ADD COLUMN session INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("CREATE INDEX checks_by_time ON checks (time_ms)"),
        QStringLiteral("CREATE TABLE character_totals (character TEXT PRIMARY KEY, sent_count "
                       "INTEGER NOT NULL, right_count INTEGER NOT NULL) WITHOUT ROWID"),
        QStringLiteral("CREATE TABLE confusion_totals (character TEXT NOT NULL, copied_as TEXT "
                       "NOT NULL, count INTEGER NOT NULL, PRIMARY KEY (character, copied_as)) "
                       "WITHOUT ROWID"),
        QStringLiteral("INSERT INTO character_totals VALUES ('k', 2, 1), ('m', 2, 1)"),
        QStringLiteral("INSERT INTO confusion_totals VALUES ('k', 'r', 1)")};
    // What version 3 adds. The triggers are created after the check's rows were inserted, so they
    // do not count that check a second time on top of the totals written in the second step. For
    // later inserts they add to an existing total or start a new one.
    const QStringList third{
        QStringLiteral("ALTER TABLE checks ADD COLUMN stopped INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE checks ADD COLUMN from_file INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("CREATE TRIGGER character_added AFTER INSERT ON check_characters BEGIN "
                       "INSERT INTO character_totals VALUES (NEW.character, NEW.sent_count, "
                       "NEW.right_count) ON CONFLICT (character) DO UPDATE SET sent_count = "
                       "sent_count + excluded.sent_count, right_count = right_count + "
                       "excluded.right_count; END"),
        QStringLiteral("CREATE TRIGGER confusion_added AFTER INSERT ON check_confusions BEGIN "
                       "INSERT INTO confusion_totals VALUES (NEW.character, NEW.copied_as, "
                       "NEW.count) ON CONFLICT (character, copied_as) DO UPDATE SET count = "
                       "count + excluded.count; END")};
    // The steps build on each other and must run in this order: version 2 is the first list plus
    // the second, version 3 is all three. Any version above 3 would get the tables of version 3,
    // so a new schema version needs a step of its own here.
    QStringList statements = tables;
    if (version >= 2)
        statements += second;
    if (version >= 3)
        statements += third;
    statements << QStringLiteral("PRAGMA user_version=%1").arg(version);
    for (const QString& statement : statements)
        QVERIFY(old.exec(statement));
}

QList<QByteArray> linesOf(const QString& path);

// Leaves a Unix domain socket at `path`, as a program listening there would.
bool bindSocket(const QString& path) {
    // Binding creates the socket's entry in the file system, and closing the descriptor does not
    // remove it. The path therefore still names a socket after this function returns, though
    // nobody listens there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Using >= and not > leaves room for the terminating zero, which the zeroed address supplies
    // behind the copied name. A temporary folder with a very long path makes this return false,
    // and the caller's QVERIFY then fails.
    if (fd < 0 || std::size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison of
// contents proves something only when one side is known to hold bytes.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A text that ends in a newline yields one empty element at the end. A CSV with a header and two
// checks thus has 4 entries, and the tests count on this.
QList<QByteArray> linesOf(const QString& path) { return contentsOf(path).split('\n'); }

// Makes a file read-only even for root, whom permissions do not stop: with the immutable
// attribute where the file system has it.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(QString path) : path_(std::move(path)) {
        // The permissions have to change before the immutable attribute is set, because Linux
        // refuses a chmod on an immutable file even to root.
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (geteuid() == 0)
            immutable_ = setImmutable(true);
    }
    ~ReadOnlyFile() {
        // The attribute goes first, for the same reason in reverse: while it is set, neither the
        // permissions could be restored nor the file deleted with its temporary folder.
        if (immutable_)
            setImmutable(false);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }
    // For an ordinary user the permissions are enough. For root it is true only if the attribute
    // was really set, and the test skips itself otherwise.
    bool readOnly() const { return geteuid() != 0 || immutable_; }

private:
    bool setImmutable(bool on) {
        // A read-only descriptor is enough for these ioctls, and it is the one kind that can still
        // be opened once the file is immutable.
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The current flags are read first so that only the immutable bit changes and the file's
        // other attributes stay. If reading fails, done is false and the && below skips the write,
        // so no made-up flags are ever set.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    QString path_;
    bool immutable_ = false;
};

} // namespace

// Each test works on one path in a fresh folder and usually opens the store twice: an inner block
// writes and closes it, then a second store must find the same data in the file. Messages from the
// store collect in problems, so a test can demand silence or exactly one message. Tests that
// promise an untouched file compare its bytes from before and after, with the store closed.
class CopyStatisticsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> folder;
    QString path;
    QStringList problems;

    // Stores opened one after another in a test report into the same list, so a count of 1 at the
    // end covers all of them. The callback holds this, and the stores are locals of the tests, so
    // they are gone before the test object is.
    std::unique_ptr<CopyStatistics> openStore() {
        return std::make_unique<CopyStatistics>(
            path, [this](const QString& message) { problems.append(message); });
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for data-driven tests, before each row, so
    // no row sees the file of another.
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        // The folder named data does not exist yet. A store opened on a fresh path has to create
        // it, while tests that plant a file first call mkpath themselves.
        path = folder->filePath(QStringLiteral("data/stats.sqlite"));
        problems.clear();
    }
    // Qt Test runs this even after a failed test, so the temporary folder goes away then too.
    void cleanup() { folder.reset(); }

    void aCheckComesBackFromTheFileInEveryQuery() {
        {
            // The block ends the store's life, so what is read afterwards can only come from the
            // file and not from something the first store still held.
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(1000, 4, u"abcde abcde", u"abxde abcd")));
            QVERIFY(store->store(sampleCheck(2000, 4, u"aaaaa", u"aaaaa", 2)));
            QVERIFY(store->store(sampleCheck(3000, 0, u"bbb", u"bbx", 3)));
        }
        QVERIFY(QFile::exists(path));
        auto store = openStore();

        const auto accuracy = store->characterAccuracy();
        QCOMPARE(accuracy.size(), std::size_t(5));
        // Weakest first: c (1 of 2), e (1 of 2), b (3 of 5), then the never-wrong ones.
        QCOMPARE(accuracy[0].character, u'c');
        // The c of the first word was copied as x and the c of the second was right, which makes 1
        // of 2.
        QCOMPARE(accuracy[0].sent, 2);
        QCOMPARE(accuracy[0].right, 1);
        QCOMPARE(accuracy[0].copiedAs, (std::map<char16_t, long long>{{u'x', 1}}));
        QCOMPARE(accuracy[1].character, u'e');
        // The last e was left out of the copy altogether. It counts as sent and not right, but
        // there is no character it was taken for, so no confusion is recorded.
        QCOMPARE(accuracy[1].copiedAs.size(), std::size_t(0));
        QCOMPARE(accuracy[2].character, u'b');
        // The first check has b 2 of 2 and the third has 2 of 3, together 4 right of 5 sent.
        QCOMPARE(accuracy[2].sent, 5);
        QCOMPARE(accuracy[2].right, 4);

        const auto points = store->scoresOverTime();
        QCOMPARE(points.size(), std::size_t(3));
        QCOMPARE(points[0].timeMs, 1000);
        QCOMPARE(points[0].score, 80);
        QCOMPARE(points[1].score, 100);
        // 2 of 3 is 66.67 percent, and the score is rounded to the nearest whole number.
        QCOMPARE(points[2].score, 67);
        // The list of checks is in the same order.
        const auto checks = store->checks();
        QCOMPARE(checks.size(), points.size());
        for (std::size_t i = 0; i < checks.size(); ++i) {
            QCOMPARE(checks[i].timeMs, points[i].timeMs);
            QCOMPARE(checks[i].score, points[i].score);
        }
        QCOMPARE(checks[2].source, 3);

        // The limit is inclusive: the check at exactly 2000 is counted and the one at 1000 is not.
        // That leaves five a from the second check and three b from the third, and no entry at all
        // for c, d or e.
        const auto recent = store->recentCounts(2000);
        QCOMPARE(recent.size(), std::size_t(2));
        QCOMPARE(recent.at(u'a'), (CharacterCounts{5, 5}));
        QCOMPARE(recent.at(u'b'), (CharacterCounts{3, 2}));

        // Only the checks with session 4 come back, oldest first. The third check has session 0
        // and is left out.
        const auto session = store->latestSessionChecks(4);
        QCOMPARE(session.size(), std::size_t(2));
        QCOMPARE(session[0].score, 80);
        QCOMPARE(session[1].score, 100);

        const QString csv = folder->filePath(QStringLiteral("all.csv"));
        QVERIFY(exportAll(*store, csv).result == CsvOutcome::Result::Written);
        const QList<QByteArray> lines = contentsOf(csv).split('\n');
        QCOMPARE(lines.size(), 5); // header, three checks, and the empty rest after the last
        QCOMPARE(lines[0], QByteArray("time,speed_wpm,effective_speed_wpm,character_set,source,"
                                      "session,score,sent,right,characters,copied_as,stopped,"
                                      "from_file"));
        // Each character is written as right/sent, so c:1/2 is one right of two, and c>x:1 is one
        // c copied as x. The missed e has no pair in that column. Time 1000 is milliseconds since
        // 1970 and is written in UTC.
        QCOMPARE(lines[1], QByteArray("1970-01-01T00:00:01.000Z,20,12.5,\"abc,\"\"d\",1,4,80,10,"
                                      "8,a:2/2 b:2/2 c:1/2 d:2/2 e:1/2,c>x:1,0,0"));
        QCOMPARE(lines[3], QByteArray("1970-01-01T00:00:03.000Z,20,12.5,\"abc,\"\"d\",3,0,67,3,2,"
                                      "b:2/3,b>x:1,0,0"));

        OtherConnection other(path);
        QCOMPARE(other.value(QStringLiteral("PRAGMA user_version")).toInt(),
                 CopyStatistics::kSchemaVersion);
        // The journal mode is a lasting property of the file, so a second connection sees what the
        // store set. The locking tests rely on this mode.
        QCOMPARE(other.value(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
        QVERIFY(problems.isEmpty());
    }

    // A file as the first version of the store wrote it: no sessions, no running totals.
    void aFirstVersionFileIsMigratedWithItsChecks() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            // The old connection is closed at the end of this block, before the store opens the
            // file and changes its tables.
            OtherConnection old(path);
            QVERIFY(old.exec(QStringLiteral(
                "CREATE TABLE checks (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
                "speed REAL NOT NULL, effective_speed REAL NOT NULL, character_set TEXT NOT NULL, "
                "source INTEGER NOT NULL, score INTEGER NOT NULL, sent_count INTEGER NOT NULL, "
                "right_count INTEGER NOT NULL)")));
            QVERIFY(old.exec(QStringLiteral(
                "CREATE TABLE check_characters (check_id INTEGER NOT NULL REFERENCES checks(id), "
                "character TEXT NOT NULL, sent_count INTEGER NOT NULL, right_count INTEGER NOT "
                "NULL, PRIMARY KEY (check_id, character)) WITHOUT ROWID")));
            QVERIFY(old.exec(QStringLiteral(
                "CREATE TABLE check_confusions (check_id INTEGER NOT NULL REFERENCES checks(id), "
                "character TEXT NOT NULL, copied_as TEXT NOT NULL, count INTEGER NOT NULL, "
                "PRIMARY KEY (check_id, character, copied_as)) WITHOUT ROWID")));
            QVERIFY(old.exec(
                QStringLiteral("INSERT INTO checks VALUES (1, 500, 18, 10, 'kmr', 1, 50, 4, 2)")));
            QVERIFY(old.exec(QStringLiteral(
                "INSERT INTO check_characters VALUES (1, 'k', 2, 1), (1, 'm', 2, 1)")));
            QVERIFY(
                old.exec(QStringLiteral("INSERT INTO check_confusions VALUES (1, 'k', 'r', 1)")));
            QVERIFY(old.exec(QStringLiteral("PRAGMA user_version=1")));
        }
        // The new check has to be added to totals that the migration first builds from the old
        // rows, since a version 1 file holds none.
        auto store = openStore();
        QVERIFY(store->store(sampleCheck(1000, 2, u"kkkk", u"kkkr")));
        const auto accuracy = store->characterAccuracy();
        QCOMPARE(accuracy.size(), std::size_t(2));
        // m stands at 1 of 2 and comes before k, which has 1 of 2 from the old check and 3 of 4
        // from the new one, together 4 of 6. The two k copied as r are also one from each check.
        QCOMPARE(accuracy[0].character, u'm');
        QCOMPARE(accuracy[1].character, u'k');
        QCOMPARE(accuracy[1].sent, 6);
        QCOMPARE(accuracy[1].right, 4);
        QCOMPARE(accuracy[1].copiedAs, (std::map<char16_t, long long>{{u'r', 2}}));
        QCOMPARE(store->scoresOverTime().size(), std::size_t(2));
        // The old check must not slip into session 2: the column it never had is filled with 0, as
        // the query further down confirms.
        QCOMPARE(store->latestSessionChecks(2).size(), std::size_t(1));
        store.reset();
        OtherConnection migrated(path);
        QCOMPARE(migrated.value(QStringLiteral("PRAGMA user_version")).toInt(),
                 CopyStatistics::kSchemaVersion);
        QCOMPARE(migrated.value(QStringLiteral("SELECT session FROM checks WHERE id = 1")).toInt(),
                 0);
        QVERIFY(problems.isEmpty());
    }

    void aReadOnlyFileKeepsTheChecksInMemoryAndSaysSoOnce() {
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        }
        // Read after the store has closed, so nothing of the first check is still waiting in a
        // journal beside the file.
        const QByteArray before = contentsOf(path);
        ReadOnlyFile readOnly(path);
        // Without this a run as root on a file system that lacks the attribute would write to the
        // file after all and fail for a reason that has nothing to do with the store.
        if (!readOnly.readOnly())
            QSKIP("The file system cannot make a file read-only for root here");
        auto store = openStore();
        // A false result means the check did not reach the file, not that it is lost: it stays in
        // memory and counts in the queries below.
        QVERIFY(!store->store(sampleCheck(2000, 1, u"abcde", u"abcdx")));
        QVERIFY(!store->store(sampleCheck(3000, 1, u"abcde", u"abcxx")));
        // Two checks failed to be written, but the user is told once.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(path), qPrintable(problems[0]));
        QVERIFY(store->keepsChecksInMemory());
        // The file's check and both kept in memory count.
        const auto points = store->scoresOverTime();
        QCOMPARE(points.size(), std::size_t(3));
        // u"abcde" copied as u"abcxx" has 3 of 5 right, so 60. The checks held in memory are
        // placed by time after the one from the file.
        QCOMPARE(points[2].score, 60);
        QCOMPARE(store->characterAccuracy()[0].character, u'e');
        // e was right in the file's check and wrong in both others, 1 of 3. The d was missed only
        // once, 2 of 3, so e is the weakest.
        QCOMPARE(store->characterAccuracy()[0].sent, 3);
        QCOMPARE(store->latestSessionChecks(1).size(), std::size_t(3));
        store.reset();
        QCOMPARE(contentsOf(path), before);
    }

    void aLockedFileKeepsTheCheckUntilItCanBeWritten() {
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        }
        auto store = openStore();
        QCOMPARE(store->scoresOverTime().size(), std::size_t(1));
        {
            OtherConnection other(path);
            // In WAL mode BEGIN EXCLUSIVE keeps out other writers but not readers. The store below
            // therefore fails, while scoresOverTime can still read the file's check and add the
            // one in memory, which makes 2.
            QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(!store->store(sampleCheck(2000, 1, u"abcde", u"abcdx")));
            QCOMPARE(problems.size(), 1);
            QVERIFY(problems[0].contains(path));
            QCOMPARE(store->scoresOverTime().size(), std::size_t(2));
            QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        }
        // With the lock gone, this call has to write the waiting check as well as its own. After
        // it nothing is left in memory.
        QVERIFY(store->store(sampleCheck(3000, 1, u"abcde", u"abcxx")));
        QVERIFY(!store->keepsChecksInMemory());
        store.reset();
        const auto points = openStore()->scoresOverTime();
        QCOMPARE(points.size(), std::size_t(3));
        // The late check sits at its own time, between the other two, with 4 of 5 right. Had it
        // been dropped there would be 2 points, and had it been written twice there would be 4.
        QCOMPARE(points[1].score, 80);
        QCOMPARE(problems.size(), 1);
    }

    // A schema number this version does not know, from a newer version or a file edited by
    // hand, is refused with the same words, and the file is left exactly as it is.
    void aFileOfAnUnknownVersionIsLeftUntouched_data() {
        QTest::addColumn<int>("version");
        // Taken from the constant, so this row stays one above the known version when the schema
        // moves on. SQLite holds user_version as a signed 32-bit number, so the negative rows are
        // values a file can really carry.
        QTest::newRow("newer") << CopyStatistics::kSchemaVersion + 1;
        QTest::newRow("far newer") << 1000000;
        QTest::newRow("negative") << -1;
        QTest::newRow("most negative") << std::numeric_limits<int>::min();
    }
    void aFileOfAnUnknownVersionIsLeftUntouched() {
        QFETCH(int, version);
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(500, 1, u"abcde", u"abcde")));
        }
        {
            OtherConnection other(path);
            // Leaving WAL mode folds the journal into the main file and removes it. The byte
            // comparison then covers the whole database, and a -wal file found at the end could
            // only have come from the store under test.
            QVERIFY(other.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
            QVERIFY(other.exec(QStringLiteral("PRAGMA user_version=%1").arg(version)));
        }
        const QByteArray before = contentsOf(path);
        auto store = openStore();
        QVERIFY(!store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0].contains(QStringLiteral("newer")));
        QVERIFY(problems[0].contains(path));
        // Only this run's check counts, and it can be exported and removed.
        const auto points = store->checks();
        // The check at 500 is still in the file, but a refused file is not read for the figures,
        // so the list holds one check and not two.
        QCOMPARE(points.size(), std::size_t(1));
        const QString csv = folder->filePath(QStringLiteral("kept.csv"));
        QVERIFY(exportAll(*store, csv).result == CsvOutcome::Result::Written);
        // One newline ends the header and one ends the single check.
        QCOMPARE(contentsOf(csv).count('\n'), 2);
        // removeCheck answers with an empty optional when the removal went through.
        QCOMPARE(store->removeCheck(points[0].id), std::nullopt);
        QVERIFY(store->scoresOverTime().empty());
        store.reset();
        QCOMPARE(contentsOf(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    // Another program's SQLite file at the path is read, refused and never written: not even its
    // journal mode changes.
    void aForeignFileIsLeftUntouched() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            // Nothing sets user_version here, so it stays at SQLite's default of 0, the same as in
            // a brand-new database. The version number alone cannot tell this file from a new one;
            // the table in it has to.
            OtherConnection foreign(path);
            QVERIFY(foreign.exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
            QVERIFY(foreign.exec(QStringLiteral("INSERT INTO notes VALUES ('mine')")));
        }
        const QByteArray before = contentsOf(path);
        auto store = openStore();
        QVERIFY(!store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(path), qPrintable(problems[0]));
        QVERIFY2(problems[0].contains(QStringLiteral("not a copy-check statistics file")),
                 qPrintable(problems[0]));
        QCOMPARE(store->scoresOverTime().size(), std::size_t(1));
        store.reset();
        QCOMPARE(contentsOf(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        // This connection is opened only after the bytes were compared, so it cannot itself
        // disturb what the comparison looks at.
        OtherConnection other(path);
        QCOMPARE(other.value(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("delete"));
    }

    // Removing a check takes it out of every total, in the file and in memory alike.
    void aRemovedCheckLeavesTheTotalsAsIfItNeverHappened() {
        auto store = openStore();
        QVERIFY(store->store(sampleCheck(1000, 3, u"abcde", u"abcde")));
        QVERIFY(store->store(sampleCheck(2000, 3, u"abcde", u"xbcde")));
        // The expected figures are taken while the store holds just two checks, and the third is
        // added and removed afterwards.
        const auto expectedAccuracy = store->characterAccuracy();
        const auto expectedRecent = store->recentCounts(0);
        // This check touches both cases: it raises the counts of a, which the earlier checks also
        // have, and brings in q, which they lack. After the removal q must be gone from the list
        // and not stand there with a count of 0, which the size comparison below would catch.
        QVERIFY(store->store(sampleCheck(3000, 3, u"aaq", u"abx")));
        const auto points = store->checks();
        QCOMPARE(points.size(), std::size_t(3));
        QCOMPARE(store->removeCheck(points[2].id), std::nullopt);

        // The figures are compared twice, on the store that did the removal and on a new one that
        // reads the file. A QCOMPARE that fails in here returns from the lambda only, but the test
        // is still marked as failed.
        const auto compareToBefore = [&](CopyStatistics& reopened) {
            const auto accuracy = reopened.characterAccuracy();
            QCOMPARE(accuracy.size(), expectedAccuracy.size());
            for (std::size_t i = 0; i < accuracy.size(); ++i) {
                QCOMPARE(accuracy[i].character, expectedAccuracy[i].character);
                QCOMPARE(accuracy[i].sent, expectedAccuracy[i].sent);
                QCOMPARE(accuracy[i].right, expectedAccuracy[i].right);
                QCOMPARE(accuracy[i].copiedAs, expectedAccuracy[i].copiedAs);
            }
            QCOMPARE(reopened.recentCounts(0), expectedRecent);
            QCOMPARE(reopened.scoresOverTime().size(), std::size_t(2));
            QCOMPARE(reopened.latestSessionChecks(3).size(), std::size_t(2));
        };
        compareToBefore(*store);
        // The old store is closed on its own line because the assignment alone would open the new
        // one while the old one still held the file.
        store.reset();
        store = openStore();
        compareToBefore(*store);
        QVERIFY(problems.isEmpty());
    }

    // A check the file could not take is removed from memory the same way.
    void aCheckKeptInMemoryCanBeRemoved() {
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        }
        auto store = openStore();
        OtherConnection other(path);
        // This lock is held until after the removal, so the removal has to succeed without any
        // write to the file.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(!store->store(sampleCheck(2000, 1, u"qqq", u"xxx")));
        const auto points = store->checks();
        QCOMPARE(points.size(), std::size_t(2));
        // q was wrong 3 times out of 3 and leads the list while its check is kept. Once it is
        // removed, all five letters of the file's check stand at 1 of 1 and a comes first.
        QCOMPARE(store->characterAccuracy().front().character, u'q');
        QCOMPARE(store->removeCheck(points[1].id), std::nullopt);
        QVERIFY(!store->keepsChecksInMemory());
        QCOMPARE(store->characterAccuracy().front().character, u'a');
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        // The file's own check was not touched by the removal.
        QCOMPARE(store->scoresOverTime().size(), std::size_t(1));
    }

    // Only a regular file, or a link to one, is opened: a FIFO would block the open for ever, and
    // a link to anything else is not written through. The program goes on without the file.
    void aPathThatIsNoRegularFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to a FIFO") << QStringLiteral("link to fifo");
        QTest::newRow("link to nothing") << QStringLiteral("dangling link");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("socket") << QStringLiteral("socket");
    }
    void aPathThatIsNoRegularFileIsRefused() {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // This FIFO lies outside the data folder and is made for every row, though only one row
        // links to it. There it does not appear in the folder listing at the end.
        const QString fifo = folder->filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The last branch takes every kind not named above it, so a new row needs a branch of its
        // own or it will be tested as a socket.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("link to fifo"))
            QVERIFY(QFile::link(fifo, path));
        else if (kind == QLatin1String("dangling link"))
            QVERIFY(QFile::link(folder->filePath(QStringLiteral("nothing")), path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(bindSocket(path));
        auto store = openStore();
        QVERIFY(!store->store(sampleCheck(1000, 1, u"abcde", u"abcdx")));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(path), qPrintable(problems[0]));
        QCOMPARE(store->scoresOverTime().size(), std::size_t(1));
        store.reset();
        // SQLite would normally create a missing file at the end of a link. The target still
        // missing shows that the path was refused before any open that creates.
        QVERIFY(!QFile::exists(folder->filePath(QStringLiteral("nothing"))));
        // QDir::System is needed because Qt leaves FIFOs, sockets and broken links out of a
        // listing without it. The single name expected also rules out a journal file beside the
        // path.
        QCOMPARE(QDir(QFileInfo(path).absolutePath())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
                 QStringList{QFileInfo(path).fileName()});
    }

    // A link to a regular file elsewhere is written through: the link stays a link, and the
    // checks and the journal are the target's.
    void aLinkToARegularFileIsWrittenThrough() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString target = folder->filePath(QStringLiteral("elsewhere/real.sqlite"));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        {
            // The target is filled through its real path first, so the link leads to a file that
            // already is a statistics file. This store is given no callback for messages.
            auto store = std::make_unique<CopyStatistics>(target);
            QVERIFY(store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        }
        QVERIFY(QFile::link(target, path));
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(2000, 1, u"abcde", u"abcdx")));
            QCOMPARE(store->scoresOverTime().size(), std::size_t(2));
        }
        QVERIFY(QFileInfo(path).isSymLink());
        // Nothing but the link itself may be in its folder.
        QCOMPARE(QDir(QFileInfo(path).absolutePath())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
                 QStringList{QFileInfo(path).fileName()});
        // Opened by its real path, the target holds the check written directly and the one written
        // through the link.
        QCOMPARE(CopyStatistics(target).scoresOverTime().size(), std::size_t(2));
        QVERIFY(problems.isEmpty());
    }

    // Two instances started at once on a new profile both make, and then use, the one file.
    void twoProcessesStartingTogetherBothStoreTheirChecks() {
        // Each round uses a new folder, so the file has to be created anew in every one. A single
        // round could pass merely because one process happened to be quicker.
        for (int round = 0; round < 6; ++round) {
            const QString file = folder->filePath(QStringLiteral("race%1/stats.sqlite").arg(round));
            const QString go = folder->filePath(QStringLiteral("go%1").arg(round));
            QProcess first;
            QProcess second;
            for (QProcess* process : {&first, &second}) {
                // Error output is merged in so that readAll can show everything the process said
                // when the check on its exit code fails.
                process->setProcessChannelMode(QProcess::MergedChannels);
                // STORE_PROCESS has to be defined by the build as a string literal holding the
                // program to run. Both processes get the same two paths: the shared statistics
                // file and the go file, which does not exist yet.
                process->start(QStringLiteral(STORE_PROCESS), {file, go});
            }
            QVERIFY(first.waitForStarted() && second.waitForStarted());
            // The go file is created only once both processes are known to run, so neither can get
            // a head start from a slow launch of the other.
            QFile start(go);
            QVERIFY(start.open(QIODevice::WriteOnly));
            start.close();
            for (QProcess* process : {&first, &second}) {
                // The limit of a minute turns a deadlock between the two processes into a failed
                // test instead of a run that never ends.
                QVERIFY(process->waitForFinished(60000));
                QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                         process->readAll().constData());
            }
            // Two processes with three checks each. Fewer would mean that one of them lost its
            // checks while the file was being made.
            QCOMPARE(CopyStatistics(file).scoresOverTime().size(), std::size_t(2 * 3));
        }
    }

    // Cells a spreadsheet would take for a formula are written so that it reads them as text.
    void exportedCellsAreNeverFormulas() {
        // An apostrophe goes in front when the first character is =, +, -, @, a tab or a carriage
        // return. The usual quoting comes after that, so the quotes enclose the apostrophe as
        // well, as for =a,b. A sign further inside, as in a=b, changes nothing.
        const std::vector<std::pair<QString, QString>> cells{
            {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("'=cmd|' /C calc'!A0")},
            {QStringLiteral("+1"), QStringLiteral("'+1")},
            {QStringLiteral("-1+2"), QStringLiteral("'-1+2")},
            {QStringLiteral("@sum"), QStringLiteral("'@sum")},
            {QStringLiteral("\tx"), QStringLiteral("'\tx")},
            {QStringLiteral("\rx"), QStringLiteral("\"'\rx\"")},
            {QStringLiteral("=a,b"), QStringLiteral("\"'=a,b\"")},
            {QStringLiteral("abc"), QStringLiteral("abc")},
            {QStringLiteral("a=b"), QStringLiteral("a=b")},
        };
        for (const auto& [text, cell] : cells)
            QCOMPARE(csvCell(text), cell);
        // A time stamp no calendar holds is written as its number, not as an empty cell.
        CheckRecord future;
        future.timeMs = std::numeric_limits<std::int64_t>::max();
        QVERIFY(csvLine(future).startsWith(QLatin1String("9223372036854775807,")));
        // A time before 1970 is also written as its number. The minus sign then makes it look like
        // a formula, so it gets the apostrophe too.
        future.timeMs = -1;
        QVERIFY(csvLine(future).startsWith(QLatin1String("'-1,")));

        // Through an export: a character set and characters that begin with a sign.
        auto store = openStore();
        // Four characters are sent and three are right, so the score is 75. The tally is listed in
        // character code order, which puts + first in its cell.
        CheckRecord check = sampleCheck(1000, 0, u"-+ @=", u"-+ @x");
        check.characterSet = u"=cmd|' /C calc'!A0";
        QVERIFY(store->store(check));
        const QString csv = folder->filePath(QStringLiteral("signs.csv"));
        QVERIFY(exportAll(*store, csv).result == CsvOutcome::Result::Written);
        // The apostrophe protects a cell and not each character: in the characters cell only the
        // leading + gets one, while the = later in the same cell stays bare.
        const QList<QByteArray> lines = contentsOf(csv).split('\n');
        QVERIFY2(
            lines[1].contains(",'=cmd|' /C calc'!A0,1,0,75,4,3,'+:1/1 -:1/1 =:0/1 @:1/1,'=>x:1,"),
            lines[1].constData());
    }

    // Sending checks are kept beside the copy checks and never mixed into their figures.
    void aSendingCheckComesBackBesideTheCopyChecks() {
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(1000, 0, u"abc", u"abc")));
            QVERIFY(store->storeSending(sendingCheck(2000, u"paris paris", u"paris parie")));
            // A straight key's speed that could not be measured is no reason to lose a check.
            SendingCheck unmeasured =
                sendingCheck(3000, u"=ab", u"=ab", {12, 2.5, kNoFigure, 1, kNoFigure, 70});
            unmeasured.keyMode = 0;
            unmeasured.keyWpm = kNoFigure;
            QVERIFY(store->storeSending(unmeasured));
        }
        auto store = openStore();
        QCOMPARE(store->characterAccuracy().size(), std::size_t(3));
        // The a was keyed three times in the sending checks, yet its copy count is still 1. This
        // would be 4 if the two kinds shared their totals.
        QCOMPARE(store->characterAccuracy().front().sent, 1);

        const auto accuracy = store->sendingAccuracy();
        // Five different letters come from paris, and =ab adds = and b, since its a is already
        // there.
        QCOMPARE(accuracy.size(), std::size_t(7));
        QCOMPARE(accuracy[0].character, u's');
        // The s of the first word was read as s and that of the second as e, which makes 1 of 2.
        // The a was keyed twice in one check and once in the other, so 3 times.
        QCOMPARE(accuracy[0].sent, 2);
        QCOMPARE(accuracy[0].right, 1);
        QCOMPARE(accuracy[0].copiedAs, (std::map<char16_t, long long>{{u'e', 1}}));
        QCOMPARE(accuracy[1].character, u'a'); // never wrong, keyed most
        QCOMPARE(accuracy[1].sent, 3);

        const auto checks = store->sendingChecks();
        QCOMPARE(checks.size(), std::size_t(2));
        QCOMPARE(checks[0].timeMs, 2000);
        // 9 of the 10 characters were read as meant; the space between the words is not counted.
        QCOMPARE(checks[0].score, 90);
        QCOMPARE(checks[0].keyMode, 2);
        QCOMPARE(checks[0].keyWpm, 20.0);
        QCOMPARE(checks[0].fist.ditDahRatio, 3.2);
        QCOMPARE(checks[0].fist.evennessPercent, 87.5);
        QCOMPARE(checks[1].score, 100);
        // The missing figures have to come back as missing and not as 0, which would look like a
        // real measurement.
        QVERIFY(std::isnan(checks[1].keyWpm));
        QVERIFY(std::isnan(checks[1].fist.elementSpace));
        QVERIFY(std::isnan(checks[1].fist.wordSpace));
        QCOMPARE(checks[1].fist.characterSpace, 1.0);
        QCOMPARE(store->checks().size(), std::size_t(1));

        // A file of its own, one line per sending check, a gap where a figure has no measure.
        const QString csv = folder->filePath(QStringLiteral("sending.csv"));
        QVERIFY(store->sendingCsvExporter()(csv, {}).result == CsvOutcome::Result::Written);
        const QList<QByteArray> lines = linesOf(csv);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QByteArray("time,key_mode,key_wpm,expected,decoded,score,sent,right,"
                                      "characters,keyed_as,fist_wpm,dit_dah_ratio,element_space,"
                                      "character_space,word_space,evenness_percent"));
        QCOMPARE(lines[1], QByteArray("1970-01-01T00:00:02.000Z,2,20,paris paris,paris parie,90,"
                                      "10,9,a:2/2 i:2/2 p:2/2 r:2/2 s:1/2,s>e:1,18.5,3.2,1.1,"
                                      "1.25,0.9,87.5"));
        // The key speed, element space and word space were not measured and leave empty cells, so
        // the columns after them keep their places. The empty cell before the 12 is keyed_as, as
        // no character was misread. Three cells begin with = and each gets its apostrophe.
        QCOMPARE(lines[2], QByteArray("1970-01-01T00:00:03.000Z,0,,'=ab,'=ab,100,3,3,"
                                      "'=:1/1 a:1/1 b:1/1,,12,2.5,,1,,70"));
        // The copy checks' export is as it was.
        QVERIFY(exportAll(*store, csv).result == CsvOutcome::Result::Written);
        QCOMPARE(linesOf(csv).size(), 3);

        // Removed, a sending check leaves the totals as if it never happened, in the file too.
        QCOMPARE(store->removeSendingCheck(checks[0].id), std::nullopt);
        store.reset();
        store = openStore();
        QCOMPARE(store->sendingChecks().size(), std::size_t(1));
        QCOMPARE(store->sendingAccuracy().size(), std::size_t(3));
        QCOMPARE(store->sendingAccuracy().front().copiedAs.size(), std::size_t(0));
        QCOMPARE(store->checks().size(), std::size_t(1));
        QVERIFY(problems.isEmpty());
    }

    // Files of every earlier version open, keep their checks, and take sending checks.
    void anOlderFileIsMigratedAndTakesSendingChecks_data() {
        QTest::addColumn<int>("version");
        // The rows follow the constant, so raising kSchemaVersion adds one by itself.
        // writeOlderFile then has to know how the added version looked.
        for (int version = 1; version < CopyStatistics::kSchemaVersion; ++version)
            QTest::addRow("version %d", version) << version;
    }
    void anOlderFileIsMigratedAndTakesSendingChecks() {
        QFETCH(int, version);
        writeOlderFile(path, version);
        {
            auto store = openStore();
            // The migrated file must take a sending check before any copy check was stored in it,
            // so the tables for sending have to be there from the opening on.
            QVERIFY(store->storeSending(sendingCheck(2000, u"kkm", u"kkr")));
            QVERIFY(store->store(sampleCheck(3000, 2, u"kkkk", u"kkkr")));
        }
        auto store = openStore();
        const auto accuracy = store->characterAccuracy();
        QCOMPARE(accuracy.size(), std::size_t(2));
        QCOMPARE(accuracy[1].character, u'k');
        // 2 from the old check and 4 from the new one. The two k keyed in the sending check are
        // not in it, or this would be 8.
        QCOMPARE(accuracy[1].sent, 6);
        QCOMPARE(accuracy[1].right, 4);
        QCOMPARE(accuracy[1].copiedAs, (std::map<char16_t, long long>{{u'r', 2}}));
        QCOMPARE(store->checks().size(), std::size_t(2));
        const auto sending = store->sendingAccuracy();
        QCOMPARE(sending.size(), std::size_t(2));
        // The m was read as r and stands at 0 of 1, while both k were right.
        QCOMPARE(sending[0].character, u'm');
        QCOMPARE(sending[0].copiedAs, (std::map<char16_t, long long>{{u'r', 1}}));
        QCOMPARE(store->sendingChecks().size(), std::size_t(1));
        store.reset();
        OtherConnection migrated(path);
        QCOMPARE(migrated.value(QStringLiteral("PRAGMA user_version")).toInt(),
                 CopyStatistics::kSchemaVersion);
        QVERIFY(problems.isEmpty());
    }

    // The drill counts what was keyed only when asked to, over the same days as the copies.
    void recentCountsTakeSendingOnlyWhenAsked() {
        auto store = openStore();
        QVERIFY(store->store(sampleCheck(5000, 0, u"ab", u"ab")));
        QVERIFY(store->storeSending(sendingCheck(6000, u"aac", u"axc")));
        QVERIFY(store->storeSending(sendingCheck(1000, u"bbbb", u"xxxx"))); // before the days
        // Only the copy check at 5000 is behind these figures. The call without a second argument
        // must give the same as CopyOnly, so that existing callers see no change.
        const std::map<char16_t, CharacterCounts> copies{{u'a', {1, 1}}, {u'b', {1, 1}}};
        QCOMPARE(store->recentCounts(2000), copies);
        QCOMPARE(store->recentCounts(2000, DrillCounts::CopyOnly), copies);
        // The a is 1 of 1 from the copy plus 1 of 2 from the keying, which makes 2 right of 3. The
        // c was only ever keyed and still appears.
        QCOMPARE(
            store->recentCounts(2000, DrillCounts::CopyAndSending),
            (std::map<char16_t, CharacterCounts>{{u'a', {3, 2}}, {u'b', {1, 1}}, {u'c', {1, 1}}}));
        // From time 0 the early check counts as well: 1 of 1 copied plus 0 of 4 keyed gives 1
        // right of 5.
        QCOMPARE(store->recentCounts(0, DrillCounts::CopyAndSending).at(u'b'),
                 (CharacterCounts{5, 1}));
    }

    // A sending check the file cannot take is kept and counted as a copy check is, and written
    // with the next check once the file takes checks again.
    void aSendingCheckALockedFileCannotTakeIsWrittenLater() {
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        }
        auto store = openStore();
        QVERIFY(store->storeSending(sendingCheck(1500, u"ee", u"ee")));
        {
            OtherConnection other(path);
            QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(!store->storeSending(sendingCheck(2000, u"qq", u"qx")));
            QCOMPARE(problems.size(), 1);
            QVERIFY(store->keepsChecksInMemory());
            // One check is read from the locked file and one comes from memory. The export below
            // joins the two in the same way.
            QCOMPARE(store->sendingChecks().size(), std::size_t(2));
            QCOMPARE(store->sendingAccuracy().front().character, u'q');
            QCOMPARE(store->recentCounts(0, DrillCounts::CopyAndSending).at(u'q'),
                     (CharacterCounts{2, 1}));
            const QString csv = folder->filePath(QStringLiteral("kept.csv"));
            QVERIFY(store->sendingCsvExporter()(csv, {}).result == CsvOutcome::Result::Written);
            // A header, the ee check from the file, the qq check from memory and the empty rest.
            // The qq check comes second because it is later in time.
            QCOMPARE(linesOf(csv).size(), 4);
            QVERIFY(linesOf(csv)[2].contains(",qq,qx,"));
            QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        }
        // A copy check sets off the writing here, which shows that waiting checks of both kinds
        // are written together, whichever kind comes next.
        QVERIFY(store->store(sampleCheck(3000, 1, u"abcde", u"abcxx")));
        QVERIFY(!store->keepsChecksInMemory());
        store.reset();
        store = openStore();
        QCOMPARE(store->sendingChecks().size(), std::size_t(2));
        // q has 1 right of 2, and e with 2 of 2 comes after it, so the late check also reached the
        // totals in the file.
        QCOMPARE(store->sendingAccuracy().front().character, u'q');
        QCOMPARE(store->scoresOverTime().size(), std::size_t(2));
    }

    // With a file it must leave alone, the run's sending checks live in memory: shown,
    // exported, removable, and the file untouched.
    void aSendingCheckIsKeptInMemoryBesideAFileLeftAlone() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            OtherConnection foreign(path);
            QVERIFY(foreign.exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
        }
        const QByteArray before = contentsOf(path);
        auto store = openStore();
        // a is right and b is read as x, so the score is 50 and b leads the list with 0 of 1.
        QVERIFY(!store->storeSending(sendingCheck(1000, u"ab", u"ax")));
        QCOMPARE(problems.size(), 1);
        const auto checks = store->sendingChecks();
        QCOMPARE(checks.size(), std::size_t(1));
        QCOMPARE(checks[0].score, 50);
        QCOMPARE(store->sendingAccuracy().front().character, u'b');
        QVERIFY(!store->store(sampleCheck(1000, 1, u"ab", u"ab")));
        QCOMPARE(store->recentCounts(0),
                 (std::map<char16_t, CharacterCounts>{{u'a', {1, 1}}, {u'b', {1, 1}}}));
        // The copy check adds 1 of 1 for both letters to the keyed a with 1 of 1 and b with 0 of
        // 1. The two kinds are kept apart in memory just as they are in a file.
        QCOMPARE(store->recentCounts(0, DrillCounts::CopyAndSending),
                 (std::map<char16_t, CharacterCounts>{{u'a', {2, 2}}, {u'b', {2, 1}}}));
        const QString csv = folder->filePath(QStringLiteral("memory.csv"));
        QVERIFY(store->sendingCsvExporter()(csv, {}).result == CsvOutcome::Result::Written);
        QCOMPARE(linesOf(csv).size(), 3);
        QCOMPARE(store->removeSendingCheck(checks[0].id), std::nullopt);
        QVERIFY(store->sendingChecks().empty());
        QVERIFY(store->sendingAccuracy().empty());
        store.reset();
        QCOMPARE(contentsOf(path), before);
    }

    void aCorruptFileIsReportedAndNotOverwritten() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes do not begin with the header every SQLite database has. The file must not be
        // empty, because SQLite treats an empty file as a new database and would be free to fill
        // it.
        const QByteArray garbage(8192, '\x5a');
        file.write(garbage);
        file.close();
        auto store = openStore();
        QVERIFY(!store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0].contains(path));
        // The check is kept in memory all the same, and its five different letters are counted.
        QCOMPARE(store->characterAccuracy().size(), std::size_t(5));
        store.reset();
        QCOMPARE(contentsOf(path), garbage);
    }
};

// The guiless main creates a QCoreApplication, which Qt's SQL drivers and QProcess need, and so
// the test runs without a display. Because the class with Q_OBJECT is defined in a .cpp file, its
// moc output has to be included below it.
QTEST_GUILESS_MAIN(CopyStatisticsTest)
#include "CopyStatisticsTest.moc"
