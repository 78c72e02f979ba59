// The copy check window through its real controls, on a temporary statistics file.
#include "copycheck/CopyCheckWindow.h"
#include "copycheck/CopyStatisticsWindow.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

using namespace copycheck;

class CopyCheckWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TCopyCheckWindow> window;
    QString path;

    template <class T> T* control(const char* name) {
        T* found = window->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    void open() {
        window = std::make_unique<TCopyCheckWindow>(nullptr, path, &CopyStatisticsWindow::make);
        window->show();
        window->activateWindow();
        // Shortcuts such as Ctrl+Return reach only the active window.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // What a learner does: type into the copy field and press Ctrl+Return.
    void typeAndCheck(const QString& copy) {
        auto* edit = control<QPlainTextEdit>("CopyEdit");
        edit->setFocus();
        QTest::keyClicks(edit, copy);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    }

    QString resultText() { return control<QTextBrowser>("CopyResult")->toPlainText(); }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName()).clear();
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        path = folder->filePath(QStringLiteral("stats.sqlite"));
    }
    void cleanup() {
        window.reset();
        folder.reset();
    }

    void aSendIsMarkedScoredAndStoredOnCtrlReturn() {
        open();
        window->setKeyerSpeedsReader([] { return KeyerSpeeds{24, 15}; });
        window->recordSend(1, u"abcde fghij klmno", u"abcdefghijklmno", 4);
        // What was sent stays hidden until the check.
        QVERIFY(!resultText().contains(QStringLiteral("abc")));
        QVERIFY(control<QLabel>("CopyScore")->text().isEmpty());

        typeAndCheck(QStringLiteral("ABXDE  fghi klmnoq"));
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("86 %"));
        QCOMPARE(resultText(), QStringLiteral("ab[c\u2192x]de fghi(j) klmno{q}"));
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("13 of 15")));

        // Checking the same send again shows it again but stores it once.
        QTest::keyClick(control<QPlainTextEdit>("CopyEdit"), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(control<QLabel>("CopyScore")->text(), QStringLiteral("86 %"));
        window.reset();

        CopyStatistics stored(path);
        const auto points = stored.scoresOverTime();
        QCOMPARE(points.size(), std::size_t(1));
        QCOMPARE(points[0].score, 86);
        const QString csv = folder->filePath(QStringLiteral("out.csv"));
        QCOMPARE(stored.exportCsv(csv), std::nullopt);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY2(lines[1].contains(",24,15,abcdefghijklmno,1,4,86,15,13,"), lines[1]);
        QVERIFY2(lines[1].endsWith(",c>x:1"), lines[1]);
    }

    // The program makes the window at start and shows it only when the learner opens it.
    void aSendBeforeTheWindowFirstOpensIsCheckedWhenItOpens() {
        QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName())
            .setValue(QStringLiteral("copyCheck/drillWeakCharacters"), true);
        window = std::make_unique<TCopyCheckWindow>(nullptr, path, &CopyStatisticsWindow::make);
        QVERIFY(window->isHidden());
        // It leaves the program's end to the main window, as the other windows do.
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(window->drillOn());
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

    void checkingBeforeAnySendSaysSoAndStoresNothing() {
        open();
        typeAndCheck(QStringLiteral("abc"));
        QVERIFY(control<QLabel>("CopyScore")->text().isEmpty());
        QVERIFY(control<QLabel>("CopyStatus")->text().contains(QStringLiteral("Nothing")));
        QVERIFY(window->statistics().scoresOverTime().empty());
    }

    void threeGoodChecksOfASessionOfferTheNextOne() {
        open();
        QList<int> accepted;
        window->setNextSessionHandler([&](int session) { accepted.append(session); });
        auto* offer = control<QFrame>("CopyProgressOffer");
        const std::u16string groups = u"elv0a sqael";
        for (int round = 0; round < 3; ++round) {
            QVERIFY(offer->isHidden());
            window->recordSend(round == 1 ? 2 : 1, groups, u"elv0asq", 1);
            typeAndCheck(round == 2 ? QStringLiteral("elv0a sqaex")
                                    : QStringLiteral("elv0a sqael"));
        }
        QVERIFY(offer->isVisible());
        QVERIFY(control<QLabel>("CopyProgressText")->text().contains(QStringLiteral("session 1")));
        auto* next = control<QPushButton>("CopyNextSessionButton");
        QCOMPARE(next->text(), QStringLiteral("&Go to session 2"));
        QVERIFY(next->hasFocus());
        QTest::keyClick(next, Qt::Key_Space);
        QCOMPARE(accepted, QList<int>{2});
        QVERIFY(offer->isHidden());
    }

    void aWeakCheckKeepsTheOfferAway() {
        open();
        window->setNextSessionHandler([](int) { QFAIL("offered too early"); });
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
        window->recordSend(1, u"kmkmk mkmkm", u"km", 0);
        typeAndCheck(QStringLiteral("kxkxk xkxkx"));
        // k always right, m always taken for x.
        QCOMPARE(window->drillWeights(u"kMr"), (std::vector<double>{1.0, 4.0, 1.0}));
        window.reset();

        open();
        QVERIFY(window->drillOn());
        QCOMPARE(window->drillWeights(u"m"), (std::vector<double>{4.0}));
    }

    void anUnusableFileIsReportedOnceAndTheChecksStillCount() {
        QFile corrupt(path);
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray(4096, 'x'));
        corrupt.close();
        open();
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
        QCOMPARE(window->statistics().scoresOverTime().size(), std::size_t(2));
    }

    void theStatisticsShowTheWeakestCharacterFirstAndExport() {
        open();
        window->recordSend(1, u"abcde abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("abcdx abcdx"));
        window->recordSend(1, u"abcde", u"abcde", 0);
        typeAndCheck(QStringLiteral("abxde"));

        auto* button = control<QPushButton>("CopyStatisticsButton");
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        auto& statistics = dynamic_cast<CopyStatisticsWindow&>(window->statisticsWindow().widget());
        QVERIFY(QTest::qWaitForWindowExposed(&statistics));

        QAbstractItemModel* model = statistics.characterTable().model();
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("e"));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("33"));
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("x ×2"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("c"));
        // A click on a header sorts by its numbers.
        statistics.characterTable().sortByColumn(3, Qt::DescendingOrder);
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("100"));
        QCOMPARE(model->index(4, 0).data().toString(), QStringLiteral("e"));

        const auto bars = statistics.characterChart().chart()->series();
        QCOMPARE(bars.size(), 1);
        QBarSet* set = qobject_cast<QBarSeries*>(bars[0])->barSets().at(0);
        QCOMPARE(set->count(), 5);
        QCOMPARE(set->at(0), 33.0);
        QCOMPARE(set->at(4), 100.0);

        // The time chart is drawn when its page is opened (Ctrl+Tab).
        QTest::keyClick(&statistics.tabs(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(statistics.tabs().currentWidget(), &statistics.timeChart());
        const auto lines = statistics.timeChart().chart()->series();
        QCOMPARE(lines.size(), 2);
        const auto scores = qobject_cast<QLineSeries*>(lines[0])->points();
        const auto trend = qobject_cast<QLineSeries*>(lines[1])->points();
        QCOMPARE(scores.size(), 2);
        QCOMPARE(scores[0].y(), 80.0);
        QCOMPARE(scores[1].y(), 80.0);
        QCOMPARE(trend[1].y(), 80.0);

        const QString csv = folder->filePath(QStringLiteral("export.csv"));
        statistics.setExportFileChooser([&] { return csv; });
        statistics.findChild<QPushButton*>(QStringLiteral("CopyExportButton"))->click();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 3);
        QVERIFY(statistics.findChild<QLabel*>(QStringLiteral("CopyExportStatus"))
                    ->text()
                    .contains(QStringLiteral("Exported")));
    }
};

QTEST_MAIN(CopyCheckWindowTest)
#include "CopyCheckWindowTest.moc"
