// The copy check window opens its statistics from the module the program loads.
#include "copycheck/CopyCheckWindow.h"
#include "copycheck/CopyStatisticsWindow.h"

#include <QAbstractItemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace copycheck;

// Drives a real TCopyCheckWindow whose statistics window comes from statisticsWindowFromModule,
// given the built module's folder in one test and an empty folder in the other. The first test
// makes one check through the window's own controls and reads the result from the table model. The
// second expects an exception carrying the path that was tried. Each test keeps its store in its
// own temporary folder.
class StatisticsModuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theStatisticsButtonOpensTheModulesWindowOverTheStore() {
        // Declared before the window, so the window is destroyed first and the folder is removed
        // after it.
        QTemporaryDir folder;
        TCopyCheckWindow window(nullptr, folder.filePath(QStringLiteral("stats.sqlite")),
                                statisticsWindowFromModule(QStringLiteral(MODULE_FOLDER)));
        window.show();
        window.recordSend(1, u"abc", u"abc", 0);
        window.findChild<QPlainTextEdit*>(QStringLiteral("CopyEdit"))
            ->setPlainText(QStringLiteral("abx"));
        window.findChild<QPushButton*>(QStringLiteral("CopyCheckButton"))->click();

        window.findChild<QPushButton*>(QStringLiteral("CopyStatisticsButton"))->click();
        QWidget& statistics = window.statisticsWindow().widget();
        QVERIFY(QTest::qWaitForWindowExposed(&statistics));
        auto* table = statistics.findChild<QTableView*>(QStringLiteral("CopyCharacterTable"));
        QVERIFY(table);
        // Sent "abc" against copied "abx" gives one row per sent character, with the miscopied "c"
        // first.
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("c"));
    }

    void aMissingModuleIsAnErrorThatNamesIt() {
        QTemporaryDir empty;
        QTemporaryDir folder;
        TCopyCheckWindow window(nullptr, folder.filePath(QStringLiteral("stats.sqlite")),
                                statisticsWindowFromModule(empty.path()));
        try {
            // Construction stands outside the try, so the error must come from this call.
            window.statisticsWindow();
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            const QString text = QString::fromUtf8(error.what());
            QVERIFY2(text.contains(empty.filePath(QStringLiteral("libmarlek-statistics.so"))),
                     qPrintable(text));
        }
    }
};

QTEST_MAIN(StatisticsModuleTest)
#include "StatisticsModuleTest.moc"
