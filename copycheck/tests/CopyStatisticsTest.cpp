// The statistics store on real SQLite files in a temporary folder.
#include "copycheck/CopyStatistics.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

using namespace copycheck;

namespace {

CheckRecord sampleCheck(std::int64_t timeMs, int session, std::u16string sent, std::u16string copy,
                        int source = 1) {
    const CopyAlignment alignment = alignCopy(sent, copy);
    CheckRecord check;
    check.timeMs = timeMs;
    check.speed = 20;
    check.effectiveSpeed = 12.5;
    check.characterSet = u"abc,\"d";
    check.source = source;
    check.session = session;
    check.score = alignment.score;
    check.sentCount = alignment.sentCount;
    check.rightCount = alignment.rightCount;
    check.characters = tallyCharacters(alignment);
    return check;
}

// Runs statements on a connection of the test's own, as another program would.
class OtherConnection {
public:
    explicit OtherConnection(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        opened_ = db.open();
    }
    ~OtherConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString& statement) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (!opened_ || !query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
        return true;
    }
    QVariant value(const QString& statement) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        return opened_ && query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }

private:
    QString name_ = QStringLiteral("other");
    bool opened_ = false;
};

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a file read-only even for root, whom permissions do not stop: with the immutable
// attribute where the file system has it.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(QString path) : path_(std::move(path)) {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (geteuid() == 0)
            immutable_ = setImmutable(true);
    }
    ~ReadOnlyFile() {
        if (immutable_)
            setImmutable(false);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool readOnly() const { return geteuid() != 0 || immutable_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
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

class CopyStatisticsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> folder;
    QString path;
    QStringList problems;

    std::unique_ptr<CopyStatistics> openStore() {
        return std::make_unique<CopyStatistics>(
            path, [this](const QString& message) { problems.append(message); });
    }

private Q_SLOTS:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        path = folder->filePath(QStringLiteral("data/stats.sqlite"));
        problems.clear();
    }
    void cleanup() { folder.reset(); }

    void aCheckComesBackFromTheFileInEveryQuery() {
        {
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
        QCOMPARE(accuracy[0].sent, 2);
        QCOMPARE(accuracy[0].right, 1);
        QCOMPARE(accuracy[0].copiedAs, (std::map<char16_t, long long>{{u'x', 1}}));
        QCOMPARE(accuracy[1].character, u'e');
        QCOMPARE(accuracy[1].copiedAs.size(), std::size_t(0));
        QCOMPARE(accuracy[2].character, u'b');
        QCOMPARE(accuracy[2].sent, 5);
        QCOMPARE(accuracy[2].right, 4);

        const auto points = store->scoresOverTime();
        QCOMPARE(points.size(), std::size_t(3));
        QCOMPARE(points[0].timeMs, 1000);
        QCOMPARE(points[0].score, 80);
        QCOMPARE(points[1].score, 100);
        QCOMPARE(points[2].score, 66);

        const auto recent = store->recentCounts(2000);
        QCOMPARE(recent.size(), std::size_t(2));
        QCOMPARE(recent.at(u'a'), (CharacterCounts{5, 5}));
        QCOMPARE(recent.at(u'b'), (CharacterCounts{3, 2}));

        const auto session = store->latestSessionChecks(4);
        QCOMPARE(session.size(), std::size_t(2));
        QCOMPARE(session[0].score, 80);
        QCOMPARE(session[1].score, 100);

        const QString csv = folder->filePath(QStringLiteral("all.csv"));
        QCOMPARE(store->exportCsv(csv), std::nullopt);
        const QList<QByteArray> lines = contentsOf(csv).split('\n');
        QCOMPARE(lines.size(), 5); // header, three checks, and the empty rest after the last
        QCOMPARE(lines[0], QByteArray("time,speed_wpm,effective_speed_wpm,character_set,source,"
                                      "session,score,sent,right,characters,copied_as"));
        QCOMPARE(lines[1], QByteArray("1970-01-01T00:00:01.000Z,20,12.5,\"abc,\"\"d\",1,4,80,10,"
                                      "8,a:2/2 b:2/2 c:1/2 d:2/2 e:1/2,c>x:1"));
        QCOMPARE(lines[3], QByteArray("1970-01-01T00:00:03.000Z,20,12.5,\"abc,\"\"d\",3,0,66,3,2,"
                                      "b:2/3,b>x:1"));

        OtherConnection other(path);
        QCOMPARE(other.value(QStringLiteral("PRAGMA user_version")).toInt(),
                 CopyStatistics::kSchemaVersion);
        QCOMPARE(other.value(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
        QVERIFY(problems.isEmpty());
    }

    // A file as the first version of the store wrote it: no sessions, no running totals.
    void aFirstVersionFileIsMigratedWithItsChecks() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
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
        auto store = openStore();
        QVERIFY(store->store(sampleCheck(1000, 2, u"kkkk", u"kkkr")));
        const auto accuracy = store->characterAccuracy();
        QCOMPARE(accuracy.size(), std::size_t(2));
        QCOMPARE(accuracy[0].character, u'm');
        QCOMPARE(accuracy[1].character, u'k');
        QCOMPARE(accuracy[1].sent, 6);
        QCOMPARE(accuracy[1].right, 4);
        QCOMPARE(accuracy[1].copiedAs, (std::map<char16_t, long long>{{u'r', 2}}));
        QCOMPARE(store->scoresOverTime().size(), std::size_t(2));
        QCOMPARE(store->latestSessionChecks(2).size(), std::size_t(1));
        store.reset();
        OtherConnection migrated(path);
        QCOMPARE(migrated.value(QStringLiteral("PRAGMA user_version")).toInt(), 2);
        QCOMPARE(migrated.value(QStringLiteral("SELECT session FROM checks WHERE id = 1")).toInt(),
                 0);
        QVERIFY(problems.isEmpty());
    }

    void aReadOnlyFileKeepsTheChecksInMemoryAndSaysSoOnce() {
        {
            auto store = openStore();
            QVERIFY(store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        }
        const QByteArray before = contentsOf(path);
        ReadOnlyFile readOnly(path);
        if (!readOnly.readOnly())
            QSKIP("The file system cannot make a file read-only for root here");
        auto store = openStore();
        QVERIFY(!store->store(sampleCheck(2000, 1, u"abcde", u"abcdx")));
        QVERIFY(!store->store(sampleCheck(3000, 1, u"abcde", u"abcxx")));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(path), qPrintable(problems[0]));
        QVERIFY(store->keepsChecksInMemory());
        // The file's check and both kept in memory count.
        const auto points = store->scoresOverTime();
        QCOMPARE(points.size(), std::size_t(3));
        QCOMPARE(points[2].score, 60);
        QCOMPARE(store->characterAccuracy()[0].character, u'e');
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
            QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(!store->store(sampleCheck(2000, 1, u"abcde", u"abcdx")));
            QCOMPARE(problems.size(), 1);
            QVERIFY(problems[0].contains(path));
            QCOMPARE(store->scoresOverTime().size(), std::size_t(2));
            QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        }
        QVERIFY(store->store(sampleCheck(3000, 1, u"abcde", u"abcxx")));
        QVERIFY(!store->keepsChecksInMemory());
        store.reset();
        const auto points = openStore()->scoresOverTime();
        QCOMPARE(points.size(), std::size_t(3));
        QCOMPARE(points[1].score, 80);
        QCOMPARE(problems.size(), 1);
    }

    void aFileOfANewerVersionIsLeftUntouched() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            OtherConnection newer(path);
            QVERIFY(newer.exec(QStringLiteral("CREATE TABLE future (x)")));
            QVERIFY(newer.exec(QStringLiteral("PRAGMA user_version=3")));
        }
        const QByteArray before = contentsOf(path);
        auto store = openStore();
        QVERIFY(!store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0].contains(QStringLiteral("newer")));
        QVERIFY(problems[0].contains(path));
        QCOMPARE(store->scoresOverTime().size(), std::size_t(1));
        store.reset();
        QCOMPARE(contentsOf(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void aCorruptFileIsReportedAndNotOverwritten() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray garbage(8192, '\x5a');
        file.write(garbage);
        file.close();
        auto store = openStore();
        QVERIFY(!store->store(sampleCheck(1000, 1, u"abcde", u"abcde")));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0].contains(path));
        QCOMPARE(store->characterAccuracy().size(), std::size_t(5));
        store.reset();
        QCOMPARE(contentsOf(path), garbage);
    }
};

QTEST_GUILESS_MAIN(CopyStatisticsTest)
#include "CopyStatisticsTest.moc"
