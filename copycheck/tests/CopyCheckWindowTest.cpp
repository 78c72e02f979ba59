// The copy check window through its real controls, on a temporary statistics file.
#include "copycheck/CopyCheckWindow.h"
#include "copycheck/CopyStatisticsWindow.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>

#include <limits>
#include <memory>

#include <sys/stat.h>

using namespace copycheck;

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// row of its data. A test drives the window by keys and clicks and then reads its labels, its
// store or the file. Nothing but the settings could pass from one test to the next, and init
// clears those.
class CopyCheckWindowTest : public QObject {
    Q_OBJECT
private:
    // Declared before the window, so that it is destroyed after it: the folder deletes the
    // statistics file, which the window works on.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TCopyCheckWindow> window;
    // Stays the same throughout a test, so a second window or store opened on it sees what the
    // first one left.
    QString path;

    // Finds a control by its object name, which is therefore part of what the tests rely on. A
    // missing one ends the run with its name instead of handing back null. The pointer lasts no
    // longer than the window.
    template <class T> T* control(const char* name) {
        T* found = window->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    void open() {
        // The maker is passed directly, so the tests use the linked statistics window and load no
        // module. To reopen the file, a test resets the window first; otherwise the new one would
        // be made while the old one still lives.
        window = std::make_unique<TCopyCheckWindow>(nullptr, path, &TCopyStatisticsWindow::make);
        window->show();
        window->activateWindow();
        // Shortcuts such as Ctrl+Return reach only the active window.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // What a learner does: type into the copy field and press Ctrl+Return.
    void typeAndCheck(const QString& copy) {
        // The keys are typed at the cursor, so they add to whatever the field holds at that
        // moment.
        auto* edit = control<QPlainTextEdit>("CopyEdit");
        edit->setFocus();
        QTest::keyClicks(edit, copy);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    }

    QString resultText() { return control<QTextBrowser>("CopyResult")->toPlainText(); }

    // Looks a line up by the name it carries in the chart, so the order of the series does not
    // matter. A series of that name which is no line gives null.
    static QLineSeries* line(QChartView& view, const char* name) {
        for (QAbstractSeries* series : view.chart()->series())
            if (series->name() == QLatin1String(name))
                return qobject_cast<QLineSeries*>(series);
        qFatal("no series %s", name);
    }

    // Opens the statistics by keyboard, as a learner can, and waits until the window is shown,
    // since the tests go on to send it keys.
    TCopyStatisticsWindow& openStatistics() {
        auto* button = control<QPushButton>("CopyStatisticsButton");
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        // The copy check window knows the statistics as an interface only. The cast reaches the
        // class behind it for its charts and tables, and throws if another kind of window was
        // made.
        auto& statistics =
            dynamic_cast<TCopyStatisticsWindow&>(window->statisticsWindow().widget());
        if (!QTest::qWaitForWindowExposed(&statistics))
            qFatal("the statistics window does not show");
        return statistics;
    }

private Q_SLOTS:
    // Must come before anything asks for a standard location, so that the tests use Qt's separate
    // test folders and not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        // The drill boxes are kept in these settings. Without clearing them a box ticked in one
        // test would still be ticked in the next.
        QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName()).clear();
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        path = folder->filePath(QStringLiteral("stats.sqlite"));
    }
    void cleanup() {
        // The window goes first, so that it is done with the file before the folder is deleted
        // with everything in it.
        window.reset();
        folder.reset();
    }

    void aSendIsMarkedScoredAndStoredOnCtrlReturn() {
        open();
        // The two speeds are not shown in this test's labels. They turn up as 24 and 15 in the
        // exported line further down.
        window->setKeyerSpeedsReader([] { return KeyerSpeeds{24, 15}; });
        // The arguments are the field, the text, the character set and the lesson session, as the
        // exported line below confirms.
        window->recordSend(1, u"abcde fghij klmno", u"abcdefghijklmno", 4);
        // What was sent stays hidden until the check.
        QVERIFY(!resultText().contains(QStringLiteral("abc")));
        QVERIFY(control<QLabel>("CopyScore")->text().isEmpty());

        // Against the 15 letters sent, c is typed as x and j is missing, so 13 are right, 86.7 %.
        // The capitals, the double space and the extra q cost nothing.
        typeAndCheck(QStringLiteral("ABXDE  fghi klmnoq"));
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("87 %"));
        QCOMPARE(resultText(), QStringLiteral("ab[c\u2192x]de fghi(j) klmno{q}"));
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("13 of 15")));

        // Checking the same send again shows it again but stores it once.
        QTest::keyClick(control<QPlainTextEdit>("CopyEdit"), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("87 %"));
        // Closing the window first makes sure that the figures below come from the file and not
        // from the window's memory.
        window.reset();

        CopyStatistics stored(path);
        const auto points = stored.checks();
        QCOMPARE(points.size(), std::size_t(1));
        QCOMPARE(points[0].score, 87); // 13 of 15, rounded to the nearest
        QVERIFY(!points[0].stopped);
        const QString csv = folder->filePath(QStringLiteral("out.csv"));
        // The empty braces are a progress function with no target, so an exporter has to work
        // without one.
        QVERIFY(stored.csvExporter()(csv, {}).result == CsvOutcome::Result::Written);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY2(lines[1].contains(",24,15,abcdefghijklmno,1,4,87,15,13,"), lines[1]);
        // The cell c>x:1 says that c was taken for x once. The comma before it shows that it
        // stands alone: the missed j was taken for nothing and is not listed.
        QVERIFY2(lines[1].endsWith(",c>x:1,0,0"), lines[1]);
    }

    // The program makes the window at start and shows it only when the learner opens it.
    void aSendBeforeTheWindowFirstOpensIsCheckedWhenItOpens() {
        // Written before the window is made, because the setting must already hold while the
        // window is still hidden, before any control has been used.
        QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName())
            .setValue(QStringLiteral("copyCheck/drillWeakCharacters"), true);
        window = std::make_unique<TCopyCheckWindow>(nullptr, path, &TCopyStatisticsWindow::make);
        QVERIFY(window->isHidden());
        // It leaves the program's end to the main window, as the other windows do.
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(window->drillOn());
        // The send arrives while the window is hidden and must be kept until the learner opens it.
        window->recordSend(2, u"abcde", u"abcde", 0);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(control<QCheckBox>("CopyDrillCheckBox")->isChecked());
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("field 2")));
        typeAndCheck(QStringLiteral("abcde"));
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("100 %"));
        QCOMPARE(window->statistics().scoresOverTime().size(), std::size_t(1));
    }

    // Without a send there is nothing to compare with, so the typed text must give neither a score
    // nor a stored check.
    void checkingBeforeAnySendSaysSoAndStoresNothing() {
        open();
        typeAndCheck(QStringLiteral("abc"));
        QVERIFY(control<QLabel>("CopyScore")->text().isEmpty());
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("Nothing")));
        QVERIFY(window->statistics().scoresOverTime().empty());
    }

    void threeGoodChecksOfASessionOfferTheNextOne_data() {
        QTest::addColumn<bool>("untick");
        QTest::newRow("start there next time") << false;
        QTest::newRow("only now") << true;
    }
    void threeGoodChecksOfASessionOfferTheNextOne() {
        QFETCH(bool, untick);
        open();
        QList<std::pair<int, bool>> accepted;
        window->setNextSessionHandler([&](int session, bool startThere) {
            accepted.append({session, startThere});
        });
        auto* offer = control<QFrame>("CopyProgressOffer");
        // Ten letters, so the single slip in the last round gives exactly 90 %, the lowest score
        // that still counts.
        const std::u16string groups = u"elv0a sqael";
        for (int round = 0; round < 3; ++round) {
            // Tested before each round, this shows that one or two good checks bring no offer.
            QVERIFY(offer->isHidden());
            // The middle round is sent from field 2: checks of fields 1 and 2 count together
            // towards the session.
            window->recordSend(round == 1 ? 2 : 1, groups, u"elv0asq", 1);
            typeAndCheck(round == 2 ? QStringLiteral("elv0a sqaex")
                                    : QStringLiteral("elv0a sqael"));
        }
        QVERIFY(offer->isVisible());
        QVERIFY(control<QLabel>("CopyProgressText")->text().contains(QStringLiteral("session 1")));
        auto* next = control<QPushButton>("CopyNextSessionButton");
        QCOMPARE(next->text(), QStringLiteral("&Go to session 2"));
        // The button takes the focus when the offer appears, so that Space alone accepts it.
        QVERIFY(next->hasFocus());
        auto* startThere = control<QCheckBox>("CopyStartThereNextTimeCheckBox");
        QVERIFY(startThere->isVisible());
        QVERIFY(startThere->isChecked());
        if (untick) {
            // By keyboard, as a learner reaches it: Tab from the button, Space.
            QTest::keyClick(next, Qt::Key_Tab);
            QVERIFY(startThere->hasFocus());
            QTest::keyClick(startThere, Qt::Key_Space);
            QTest::keyClick(startThere, Qt::Key_Backtab);
            QVERIFY(next->hasFocus());
        }
        QTest::keyClick(next, Qt::Key_Space);
        // Comparing the whole list also shows that the handler was called just once. It gets the
        // next session and the state of the box.
        QCOMPARE(accepted, (QList<std::pair<int, bool>>{{2, !untick}}));
        QVERIFY(offer->isHidden());
    }

    void aWeakCheckKeepsTheOfferAway() {
        open();
        window->setNextSessionHandler([](int, bool) { QFAIL("offered too early"); });
        // The last copy has two of ten letters wrong, 80 %, and so spoils the run of three that
        // the first two began.
        for (const char* copy : {"elv0a sqael", "elv0a sqael", "elv0x sqxel"}) {
            window->recordSend(1, u"elv0a sqael", u"elv0asq", 1);
            typeAndCheck(QString::fromLatin1(copy));
        }
        QVERIFY(control<QFrame>("CopyProgressOffer")->isHidden());
    }

    void theDrillBoxIsKeptAndWeighsTheMissedCharacters() {
        open();
        QVERIFY(!window->drillOn());
        auto* drill = control<QCheckBox>("CopyDrillCheckBox");
        drill->setFocus();
        QTest::keyClick(drill, Qt::Key_Space);
        QVERIFY(window->drillOn());
        // Each of the five m is copied as x, an error rate of 1, so its weight reaches the cap of
        // 4. Right k and unsent r weigh 1, and the capital M in the query finds the counts of m.
        window->recordSend(1, u"kmkmk mkmkm", u"km", 0);
        typeAndCheck(QStringLiteral("kxkxk xkxkx"));
        // k always right, m always taken for x.
        QCOMPARE(window->drillWeights(u"kMr"), (std::vector<double>{1.0, 4.0, 1.0}));
        window.reset();

        // The second window must get both parts back: the tick of the box and the errors from the
        // checks stored by the first.
        open();
        QVERIFY(window->drillOn());
        QCOMPARE(window->drillWeights(u"m"), (std::vector<double>{4.0}));
    }

    void anUnusableFileIsReportedOnceAndTheChecksStillCount() {
        QFile corrupt(path);
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        // A block of x has no SQLite header, so the file exists but cannot be used as a database.
        corrupt.write(QByteArray(4096, 'x'));
        corrupt.close();
        open();
        // The spy starts after the window is open, so it counts the signals sent while the two
        // checks are made: one for both together, not one each.
        QSignalSpy problems(window.get(), &TCopyCheckWindow::storageProblem);
        for (int round = 0; round < 2; ++round) {
            window->recordSend(1, u"abcde", u"abcde", 0);
            typeAndCheck(QStringLiteral("abcdx"));
            QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("80 %"));
        }
        QCOMPARE(problems.size(), 1);
        auto* status = control<QLabel>("CopyStoreStatus");
        QVERIFY(status->isVisible());
        QVERIFY(status->text().contains(path));
        // Neither check could go into the file, yet both are reported: the store keeps them in
        // memory as long as the window lives.
        QCOMPARE(window->statistics().scoresOverTime().size(), std::size_t(2));
    }

    void theStatisticsShowTheWeakestCharacterFirstAndExport() {
        open();
        window->recordSend(1, u"abcde abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("abcdx abcdx"));
        window->recordSend(1, u"abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("abxde"));

        TCopyStatisticsWindow& statistics = openStatistics();

        // Over both checks e is right once in three, 33 %, and c twice in three, 67 %. The other
        // three letters are always right and follow them.
        QAbstractItemModel* model = statistics.characterTable().model();
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("e"));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("33"));
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("x ×2"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("c"));
        // A click on a header sorts by its numbers.
        statistics.characterTable().sortByColumn(3, Qt::DescendingOrder);
        // Sorted as text, descending order would put 33 ahead of 100, so this shows that the
        // numbers are compared.
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("100"));
        QCOMPARE(model->index(4, 0).data().toString(), QStringLiteral("e"));

        const auto bars = statistics.characterChart().chart()->series();
        QCOMPARE(bars.size(), 1);
        QBarSet* set = qobject_cast<QBarSeries*>(bars[0])->barSets().at(0);
        QCOMPARE(set->count(), 5);
        // The chart still starts with the weakest character: sorting the table above did not
        // reorder the bars.
        QCOMPARE(set->at(0), 33.0);
        QCOMPARE(set->at(4), 100.0);

        // The time chart is drawn when its page is opened (Ctrl+Tab).
        QTest::keyClick(&statistics.tabs(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(statistics.tabs().currentWidget(), &statistics.timePage());
        const auto scores = line(statistics.timeChart(), "Score of each check")->points();
        const auto trend = line(statistics.timeChart(), "Average of the last 10 checks")->points();
        // The x value is the number of the check, from 1. The first check has 8 of 10 right and
        // the second 4 of 5, so both score 80, as does their average.
        QCOMPARE(scores.size(), 2);
        QCOMPARE(scores[0], QPointF(1, 80));
        QCOMPARE(scores[1], QPointF(2, 80));
        QCOMPARE(trend[1].y(), 80.0);

        const QString csv = folder->filePath(QStringLiteral("export.csv"));
        // The chooser takes the place of the file dialog, which would otherwise wait for a user.
        statistics.setExportFileChooser([&] { return csv; });
        statistics.findChild<QPushButton*>(QStringLiteral("CopyExportButton"))->click();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // One line feed for the header and one for each of the two checks.
        QCOMPARE(file.readAll().count('\n'), 3);
        QVERIFY(statistics.findChild<QLabel*>(QStringLiteral("CopyExportStatus"))
                    ->text()
                    .contains(QStringLiteral("Exported")));
    }
    // Stop after "o2c" of ten groups: the check is of what was keyed, and says so.
    void aStoppedSendIsScoredAgainstWhatWasKeyed() {
        open();
        const std::u16string groups = u"o2cab dfe1q 2vb9k";
        window->recordSend(1, groups, u"o2cabdfe1qvbk9", 2);
        auto* edit = control<QPlainTextEdit>("CopyEdit");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("o2"));
        // The keyer had put "o2c" out when Stop came; what the learner typed meanwhile stays.
        window->keyingStopped(groups.size() - 3);
        // The 17 characters of the text include two spaces, which count as symbols: 14 unkeyed
        // leave the first three. The copy field must not be cleared by the stop.
        QCOMPARE(edit->toPlainText(), QStringLiteral("o2"));
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("stopped")));
        QTest::keyClicks(edit, QStringLiteral("c"));
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("100 %"));
        QCOMPARE(resultText(), QStringLiteral("o2c"));
        const QString status = control<QLabel>("CopyStatus")->text();
        QVERIFY2(status.contains(QStringLiteral("3 of 3 characters right")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("(send stopped)")), qPrintable(status));

        // The check carries the mark in the store too, where the list of checks can show it.
        const auto points = window->statistics().checks();
        QCOMPARE(points.size(), std::size_t(1));
        QVERIFY(points[0].stopped);
        // Characters never keyed are not in the statistics.
        QCOMPARE(window->statistics().characterAccuracy().size(), std::size_t(3));
    }

    // The unkeyed symbols may reach back over a later send into an earlier one; a stop between
    // two characters (nothing unkeyed) still marks the send stopped.
    void aStopCutsAcrossSendsAndDropsOneNeverKeyed_data() {
        QTest::addColumn<int>("unkeyed");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("status");
        // The two sends are 5 and 9 symbols long. With 4 unkeyed, "ab cd" is left of the later
        // one. With 10, its 9 and one more go, which leaves "abcd" of the earlier, and 99 is more
        // than both together.
        QTest::newRow("between characters")
            << 0 << QStringLiteral("ab cd ef") << QStringLiteral("field 3");
        QTest::newRow("in the later send")
            << 4 << QStringLiteral("ab cd") << QStringLiteral("field 3");
        QTest::newRow("back into the earlier")
            << 10 << QStringLiteral("abcd") << QStringLiteral("field 1");
        QTest::newRow("nothing keyed") << 99 << QString() << QStringLiteral("nothing");
    }
    void aStopCutsAcrossSendsAndDropsOneNeverKeyed() {
        QFETCH(int, unkeyed);
        QFETCH(QString, checked);
        QFETCH(QString, status);
        open();
        window->recordSend(1, u"abcde", u"abcde", 0);
        window->recordSend(3, u"ab cd\r\nef", u"", 0); // CR and LF are a symbol each
        window->keyingStopped(std::size_t(unkeyed));
        QVERIFY2(control<QLabel>("CopyStatus")->text().contains(status, Qt::CaseInsensitive),
                 qPrintable(control<QLabel>("CopyStatus")->text()));
        typeAndCheck(checked);
        // In the row with nothing keyed both sends are gone, so Ctrl+Return has nothing to check
        // and stores nothing.
        if (checked.isEmpty()) {
            QVERIFY(window->statistics().scoresOverTime().empty());
            return;
        }
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("100 %"));
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("(send stopped)")));
        const auto points = window->statistics().checks();
        // One check, not two: even when both sends were keyed, only the later one is checked.
        QCOMPARE(points.size(), std::size_t(1));
        QVERIFY(points[0].stopped);
    }

    // A practice file's text, as "Save as sound" writes it beside the sound, checked like a send.
    void aCopyIsCheckedAgainstAPracticeFile() {
        open();
        const QString text = folder->filePath(QStringLiteral("lesson 3.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A group send's practice, with the line break, opener and end sign that were keyed.
        file.write(QStringLiteral("\r\nvvv * k\u00e9m r\u00c4 ab +").toUtf8());
        file.close();
        // Stands in for the file dialog, and is asked when the button is clicked.
        window->setPracticeFileChooser([&] { return text; });
        // A send comes first, so that the test shows the file chosen afterwards taking its place
        // as the text to check.
        window->recordSend(1, u"elv0a", u"elv0a", 1);
        auto* button = control<QPushButton>("CopyPracticeFileButton");
        QVERIFY(button->isVisible());
        button->click();
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("lesson 3.txt")));
        // Letters beyond ASCII go in as an input method puts them.
        auto* edit = control<QPlainTextEdit>("CopyEdit");
        QVERIFY(edit->hasFocus());
        // Typed without the opener and the end sign, and with one slip, an x for the a.
        edit->insertPlainText(QStringLiteral("k\u00c9m r\u00e4 xb"));
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        // Six of seven letters are right, 85.7 %. The opener and the end sign are not counted as
        // sent; with them the score would be far lower.
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("86 %"));
        const auto points = window->statistics().checks();
        QCOMPARE(points.size(), std::size_t(1));
        QVERIFY(points[0].fromFile);
        QCOMPARE(points[0].source, 0);
        // A practice file is no check of the lesson session.
        QVERIFY(window->statistics().latestSessionChecks(1).empty());
    }

    void aPracticeFileThatCannotBeReadIsNamed_data() {
        QTest::addColumn<QString>("kind");
        // Opening a FIFO to read can wait for a writer that never comes, so this row would hang if
        // the window simply opened the file.
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("empty") << QStringLiteral("empty");
    }
    void aPracticeFileThatCannotBeReadIsNamed() {
        QFETCH(QString, kind);
        open();
        const QString text = folder->filePath(QStringLiteral("practice.txt"));
        // For the row called missing neither branch applies, so the path names a file that does
        // not exist. The file opened for the empty row is closed again at once, with nothing in
        // it.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(text).constData(), 0600), 0);
        else if (kind == QLatin1String("empty"))
            QVERIFY(QFile(text).open(QIODevice::WriteOnly));
        window->setPracticeFileChooser([&] { return text; });
        control<QPushButton>("CopyPracticeFileButton")->click();
        QVERIFY2(control<QLabel>("CopyStatus")->text().contains(text),
                 qPrintable(control<QLabel>("CopyStatus")->text()));
        // With no text read there is still nothing to check, so typing a copy must store nothing.
        typeAndCheck(QStringLiteral("abc"));
        QVERIFY(window->statistics().scoresOverTime().empty());
    }

    // One check is drawn, numbered 1; two days are drawn per day as well, and a time stamp no
    // calendar holds is left off the days without upsetting anything.
    void theChartsReadFromTheFirstCheck() {
        open();
        window->recordSend(1, u"abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("abcdx"));
        TCopyStatisticsWindow& statistics = openStatistics();
        statistics.tabs().setCurrentWidget(&statistics.timePage());
        QLineSeries* scores = line(statistics.timeChart(), "Score of each check");
        QCOMPARE(scores->points(), QList<QPointF>{QPointF(1, 80)});
        // A line through a single point has no length, so the point itself has to be drawn for the
        // first check to be seen.
        QVERIFY(scores->pointsVisible());
        const auto* axis =
            qobject_cast<QValueAxis*>(statistics.timeChart().chart()->axes(Qt::Horizontal).at(0));
        // The axis leaves room on both sides of check 1, which would otherwise sit on the edge or
        // leave the axis without any width.
        QVERIFY(axis->min() > 0 && axis->min() < 1 && axis->max() > 1);
        const auto ready =
            line(statistics.timeChart(), "90 %: ready for the next session")->points();
        QCOMPARE(ready.size(), 2);
        QCOMPARE(ready[0].y(), 90.0);
        // With checks of one day there is no course over days to draw, so that chart stays hidden.
        QVERIFY(statistics.dayChart().isHidden());
        // The statistics window took the focus. Ctrl+Return works in the active window only, so
        // the check window must be active again before the next copy.
        statistics.close();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        window->recordSend(1, u"abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("abcde"));
        window->recordSend(1, u"abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("axcde"));
        {
            // A connection with a name of its own edits the file beside the window's. The block
            // around it ends the database and query objects first, since a connection must not be
            // removed while they still use it.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Check 1 moves to day 20000 after the epoch, check 2 keeps today's time, and check 3
            // gets the largest 64-bit number, which no calendar can show.
            QVERIFY(query.exec(
                QStringLiteral("UPDATE checks SET time_ms = 86400000 * 20000 WHERE id = 1")));
            QVERIFY(query.exec(
                QStringLiteral("UPDATE checks SET time_ms = 9223372036854775807 WHERE id = 3")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
        // The window that was closed is shown again, not made anew, so the reference from the
        // first opening stays good. It must read the changed times by itself.
        openStatistics();
        // This chart goes by check number, so the check without a usable time keeps its place
        // here.
        QCOMPARE(line(statistics.timeChart(), "Score of each check")->points(),
                 (QList<QPointF>{QPointF(1, 80), QPointF(2, 100), QPointF(3, 80)}));
        QVERIFY(statistics.dayChart().isVisible());
        const auto days = line(statistics.dayChart(), "Average score of the day")->points();
        // Two days remain. Had check 3 been counted as today's, the second average would be 90
        // instead of 100.
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].y(), 80.0);
        QCOMPARE(days[1].y(), 100.0);
        QVERIFY(days[0].x() < days[1].x());
        statistics.tabs().setCurrentWidget(statistics.checkList().parentWidget());
        const QAbstractItemModel* list = statistics.checkList().model();
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(list->index(2, 1).data().toString(), QStringLiteral("(no valid time)"));
    }

    // A check removed (once confirmed) leaves every total and chart as if it never happened.
    void aCheckIsRemovedFromTheStatisticsOnceConfirmed() {
        open();
        window->recordSend(1, u"abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("abcde"));
        window->recordSend(1, u"qqqq", u"q", 0);
        // One of the four q is right, 25 %, which makes q the weakest character and this check the
        // second row of the list.
        typeAndCheck(QStringLiteral("qxxx"));
        TCopyStatisticsWindow& statistics = openStatistics();
        QCOMPARE(statistics.characterTable().model()->index(0, 0).data().toString(),
                 QStringLiteral("q"));
        QTest::keyClick(&statistics.tabs(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(&statistics.tabs(), Qt::Key_Tab, Qt::ControlModifier);
        QTableView& list = statistics.checkList();
        QCOMPARE(statistics.tabs().currentWidget(), list.parentWidget());
        QCOMPARE(list.model()->rowCount(), 2);
        auto* remove = statistics.findChild<QPushButton*>(QStringLiteral("CopyRemoveCheckButton"));
        // Removing needs a selected row, so the button waits until there is one.
        QVERIFY(!remove->isEnabled());
        list.selectRow(1);
        QVERIFY(remove->isEnabled());

        QStringList questions;
        // Takes the place of the question box, keeping each question so that its wording can be
        // checked.
        statistics.setRemovalConfirmer([&](const QString& question) {
            questions << question;
            return questions.size() > 1; // "No" the first time, "Yes" the second
        });
        remove->click();
        QCOMPARE(list.model()->rowCount(), 2);
        QVERIFY2(questions[0].contains(QStringLiteral("score 25 %")), qPrintable(questions[0]));
        remove->click();
        QCOMPARE(list.model()->rowCount(), 1);
        // The perfect check is the one left, so the selected row was removed and not its
        // neighbour.
        QCOMPARE(list.model()->index(0, 3).data().toInt(), 100);
        QTest::keyClick(&statistics.tabs(), Qt::Key_Backtab, Qt::ControlModifier);
        QCOMPARE(statistics.tabs().currentWidget(), &statistics.timePage());
        QCOMPARE(line(statistics.timeChart(), "Score of each check")->points(),
                 QList<QPointF>{QPointF(1, 100)});
        // The five letters of "abcde" remain and q is gone, because no other check had it.
        QCOMPARE(statistics.characterTable().model()->rowCount(), 5);
        // Before the removal q was wrong three times in four and would weigh 4. Without counts it
        // is back at 1.
        QCOMPARE(window->drillWeights(u"q"), std::vector<double>{1.0});
        // A store of its own reads the file, so the removal is seen to have reached the disk.
        QCOMPARE(CopyStatistics(path).scoresOverTime().size(), std::size_t(1));
    }

    // A stored sending check shows on the Sending page per character, over time and listed,
    // apart from the copy figures; it is exported to a file of its own and removed as a copy
    // check is.
    void theSendingPageShowsTheSendingChecks() {
        open();
        const auto sending = [](std::u16string expected, std::u16string decoded, int mode,
                                FistFigures fist) {
            // The alignment must be made before the texts are moved into the check, as they are
            // empty or unspecified afterwards.
            const CopyAlignment alignment = alignCopy(expected, decoded);
            SendingCheck check;
            check.timeMs = QDateTime::currentMSecsSinceEpoch();
            check.keyMode = mode;
            check.keyWpm = 18;
            check.expected = std::move(expected);
            check.decoded = std::move(decoded);
            check.score = alignment.score;
            check.sentCount = alignment.sentCount;
            check.rightCount = alignment.rightCount;
            check.fist = fist;
            check.characters = tallyCharacters(alignment);
            return check;
        };
        const double none = std::numeric_limits<double>::quiet_NaN();
        // Four of five letters are read right, 80 %, and s is read as e. The figures run: speed,
        // dit/dah ratio, the three spaces, evenness. This check has no word space, and the next
        // one no evenness.
        QVERIFY(window->statistics().storeSending(
            sending(u"paris", u"parie", 1, {18, 3.3, 1.1, 1.2, none, 90})));
        QVERIFY(window->statistics().storeSending(
            sending(u"ee", u"ee", 0, {15, 2.7, 0.9, 1.5, 0.8, none})));

        TCopyStatisticsWindow& statistics = openStatistics();
        // The table of copied characters stays empty: sending checks must not mix with the copy
        // figures.
        QCOMPARE(statistics.characterTable().model()->rowCount(), 0);
        for (int page = 0; page < 3; ++page)
            QTest::keyClick(&statistics.tabs(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(statistics.tabs().currentWidget(), &statistics.sendingPage());

        QAbstractItemModel* characters = statistics.sendingCharacterTable().model();
        // The five letters of "paris" and the e of the second check.
        QCOMPARE(characters->rowCount(), 6);
        QCOMPARE(characters->index(0, 0).data().toString(), QStringLiteral("s"));
        QCOMPARE(characters->index(0, 3).data().toString(), QStringLiteral("0"));
        QCOMPARE(characters->index(0, 4).data().toString(), QStringLiteral("e ×1"));
        // Of the five letters at 100 % e comes first, keyed twice against once for the others. The
        // e read in place of s does not count as keyed.
        QCOMPARE(characters->index(1, 0).data().toString(), QStringLiteral("e"));
        QCOMPARE(characters->index(1, 1).data().toString(), QStringLiteral("2"));
        const auto bars = statistics.sendingCharacterChart().chart()->series();
        QCOMPARE(qobject_cast<QBarSeries*>(bars[0])->barSets().at(0)->count(), 6);

        statistics.sendingTabs().setCurrentIndex(1);
        QCOMPARE(line(statistics.sendingScoreChart(), "Score of each sending check")->points(),
                 (QList<QPointF>{{1, 80}, {2, 100}}));
        // A figure with nothing to measure leaves no point.
        QCOMPARE(line(statistics.sendingScoreChart(), "Evenness %")->points(),
                 QList<QPointF>{QPointF(1, 90)});
        // The first check has no word space, so this line begins at check 2 rather than at a point
        // for check 1.
        QCOMPARE(line(statistics.sendingFistChart(), "Word space")->points(),
                 QList<QPointF>{QPointF(2, 0.8)});
        // The chart shows the ratio divided by the ideal 3, so that 1 is ideal as for the spaces:
        // 3.3 becomes 1.1.
        const auto ratio = line(statistics.sendingFistChart(), "Dit/dah ratio against 3:1");
        QCOMPARE(ratio->points().size(), 2);
        QCOMPARE(ratio->points()[0].y(), 1.1);

        statistics.sendingTabs().setCurrentIndex(2);
        QTableView& list = statistics.sendingCheckList();
        QCOMPARE(list.model()->rowCount(), 2);
        // The time in column 1 is taken from the list itself, since its text depends on the clock,
        // so that column is not really tested. The other columns are number, key mode, speed,
        // score, ratio and evenness.
        const QStringList first{
            QStringLiteral("1"),        list.model()->index(0, 1).data().toString(),
            QStringLiteral("iambic A"), QStringLiteral("18.0"),
            QStringLiteral("80"),       QStringLiteral("3.3"),
            QStringLiteral("90")};
        for (int column = 0; column < first.size(); ++column)
            QCOMPARE(list.model()->index(0, column).data().toString(), first[column]);
        QCOMPARE(list.model()->index(1, 2).data().toString(), QStringLiteral("straight key"));
        // An evenness that could not be measured is listed as a dash, not as a number.
        QCOMPARE(list.model()->index(1, 6).data().toString(), QStringLiteral("\u2013"));

        const QString csv = folder->filePath(QStringLiteral("sending.csv"));
        statistics.setExportFileChooser([&] { return csv; });
        statistics.findChild<QPushButton*>(QStringLiteral("SendingExportButton"))->click();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // A header, two checks, and the empty piece that split leaves after the last line feed.
        QCOMPARE(lines.size(), 4);
        // The cells read: key mode, speed, expected text, decoded text, score, sent and right.
        QVERIFY2(lines[1].contains(",1,18,paris,parie,80,5,4,"), lines[1].constData());

        auto* remove =
            statistics.findChild<QPushButton*>(QStringLiteral("SendingRemoveCheckButton"));
        list.selectRow(0);
        QStringList questions;
        statistics.setRemovalConfirmer([&](const QString& question) {
            questions << question;
            return true;
        });
        remove->click();
        QVERIFY2(questions[0].contains(QStringLiteral("score 80 %")), qPrintable(questions[0]));
        QCOMPARE(list.model()->rowCount(), 1);
        QCOMPARE(list.model()->index(0, 4).data().toInt(), 100);
        // Without "paris" the e of the other check is the one character left, in the table that
        // was already open.
        QCOMPARE(characters->rowCount(), 1);
        QCOMPARE(CopyStatistics(path).sendingChecks().size(), std::size_t(1));

        // A check the sending window hands over shows at once in the open window.
        QVERIFY(window->recordSendingCheck(sending(u"k", u"k", 3, {})));
        QCOMPARE(list.model()->rowCount(), 2);
        QCOMPARE(list.model()->index(1, 2).data().toString(), QStringLiteral("ultimatic"));
    }

    // The drill weighs what was keyed wrong only once the learner ticks the box, which is kept.
    void theDrillCountsSendingOnlyWhenTicked() {
        open();
        SendingCheck check;
        check.timeMs = QDateTime::currentMSecsSinceEpoch();
        // The tally is set by hand, as the drill needs nothing more: q keyed twice, never right,
        // and read as y both times.
        check.characters[u'q'] = CharacterTally{2, 0, {{u'y', 2}}};
        QVERIFY(window->statistics().storeSending(check));
        // The errors are stored, but while the box is not ticked they leave the weight at 1.
        QCOMPARE(window->drillWeights(u"q"), std::vector<double>{1.0});

        TCopyStatisticsWindow& statistics = openStatistics();
        statistics.tabs().setCurrentWidget(&statistics.sendingPage());
        QCheckBox& box = statistics.sendingInDrillBox();
        QVERIFY(!box.isChecked());
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Space);
        QVERIFY(box.isChecked());
        // An error rate of 1 reaches the cap of 4, and at once: the box acts on the store that the
        // check window draws its weights from.
        QCOMPARE(window->drillWeights(u"q"), std::vector<double>{4.0});
        window.reset();

        open();
        // Asked before the statistics are opened, so the new check window must have read the
        // setting itself at its start.
        QCOMPARE(window->drillWeights(u"q"), std::vector<double>{4.0});
        TCopyStatisticsWindow& again = openStatistics();
        QVERIFY(again.sendingInDrillBox().isChecked());
        again.sendingInDrillBox().click();
        // Taking the tick away works at once too, although the errors stay stored.
        QCOMPARE(window->drillWeights(u"q"), std::vector<double>{1.0});
    }

    // The export runs beside the window: its progress dialog answers, and Cancel leaves no file.
    void aLongExportCanBeCancelled() {
        {
            // The store creates the tables that the SQL below fills, and adds the first check.
            CopyStatistics store(path);
            CheckRecord check;
            check.source = 1;
            QVERIFY(store.store(check));
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // One statement adds 100000 rows, far quicker than storing them one by one, and enough
            // to keep an export busy until it is cancelled.
            QVERIFY(query.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO checks (time_ms, speed, effective_speed, character_set, source, "
                "score, sent_count, right_count) SELECT i, 20, 12, 'abcdefgh', 1, 90, 50, 45 "
                "FROM n")));
            // The query is finished before the database is closed, and both objects end with the
            // block, so that the connection can be removed after it.
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        open();
        TCopyStatisticsWindow& statistics = openStatistics();
        const QString csv = folder->filePath(QStringLiteral("many.csv"));
        bool cancelled = false;
        statistics.setExportFileChooser([&] {
            // Runs on the window's thread while the export goes on.
            QTimer::singleShot(0, &statistics, [&] {
                auto* progress =
                    statistics.findChild<QProgressDialog*>(QStringLiteral("CopyExportProgress"));
                // On failure this leaves just the inner function, so the flag stays false and the
                // test fails below as well.
                QVERIFY(progress);
                // What the learner presses: the dialog's Cancel button.
                progress->findChild<QPushButton*>()->click();
                cancelled = true;
            });
            return csv;
        });
        auto* exportButton = statistics.findChild<QPushButton*>(QStringLiteral("CopyExportButton"));
        exportButton->click();
        // The click returns when the export has ended. If the export held up the window's thread
        // instead of running beside it, the timer could not have fired by now and the flag would
        // still be false.
        QVERIFY(cancelled);
        auto* status = statistics.findChild<QLabel*>(QStringLiteral("CopyExportStatus"));
        QVERIFY2(status->text().contains(QStringLiteral("cancelled")), qPrintable(status->text()));
        // The lines written before the cancel must not be left behind under the chosen name.
        QVERIFY(!QFile::exists(csv));

        // The same window exports again, this time without the timer, so a cancelled export must
        // not stand in the way of the next.
        statistics.setExportFileChooser([&] { return csv; });
        exportButton->click();
        QVERIFY2(status->text().contains(QStringLiteral("Exported")), qPrintable(status->text()));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The header, the check stored first and the 100000 rows added by the SQL.
        QCOMPARE(file.readAll().count('\n'), 1 + 100001);
    }
};

// Makes the application object that widgets need and runs the slots. As the class with Q_OBJECT is
// declared in a source file, the generated code has to be included after it.
QTEST_MAIN(CopyCheckWindowTest)
#include "CopyCheckWindowTest.moc"
