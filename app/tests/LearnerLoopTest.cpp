// The daily loop through the program's wiring: a stopped send is checked against what was keyed,
// the drill weights the group draw, an accepted next session reaches the main window, and a
// learner who asked for it starts the next run there (a real settings file between two runs).
#include "app/tests/WiredWindows.h"
#include "keyer/brenoxex.h"
#include "practice/LessonSessions.h"
#include "ui_MainWindow.h"
#include "widgets/ProgramSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <sys/stat.h>

#define UI(name) FORM_CONTROL(windows->form1, TForm1, name)

class LearnerLoopTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir files;
    std::unique_ptr<MarlekWindows> windows;
    brenoxex::HeldEngine* keyer = nullptr;

    template <class Control> Control* copyControl(const char* name) {
        return formControl<Control>(windows->copyCheckWindow, name);
    }
    // What the keyer took, without the opener and end sign of a group send.
    static QString groupsOf(const QString& sent) { return sent.mid(7, sent.size() - 9); }

    void check(const QString& copy) {
        auto* edit = copyControl<QPlainTextEdit>("CopyEdit");
        edit->setPlainText(copy);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    }
    // Sends field 1 and copies it right, keying everything.
    void sendAndCopyRight() {
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        check(groupsOf(drainTransmit()));
    }

private Q_SLOTS:
    void init() {
        if (auto settings = programSettings())
            settings->clear();
        windows = wiredWindows(files, &keyer);
        windows->copyCheckWindow.show(); // its controls are made when first shown
        QVERIFY(QTest::qWaitForWindowExposed(&windows->copyCheckWindow));
    }
    void cleanup() {
        windows.reset();
        drainTransmit();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void aStoppedSendIsCheckedAgainstWhatWasKeyed() {
        UI(EditSym)->setText(QStringLiteral("abc"));
        UI(SpinEdit1)->setValue(10);
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        // "\rvvv * " and the first group and a half keyed, then Stop.
        for (int i = 0; i < 7 + 8; ++i)
            QVERIFY(keyer->keyNext());
        QString keyed;
        for (int symbol = _BrenoxGetSymFromRxBuffer(); symbol != -1;
             symbol = _BrenoxGetSymFromRxBuffer())
            keyed.append(QChar(symbol));
        QCOMPARE(keyed.size(), 15);
        UI(Stop1)->trigger();
        QVERIFY(!_BrenoxKeyerBusy());
        check(keyed.mid(7).toUpper());
        QCOMPARE(copyControl<QLabel>("CopyScore")->text(), QStringLiteral("100 %"));
        QVERIFY(copyControl<QLabel>("CopyStatus")->text().contains(QStringLiteral("stopped")));
    }

    void theDrillDrawsWeakCharactersMoreOften() {
        windows->form1.setSeedSource([] { return std::uint64_t{42}; });
        UI(EditSym)->setText(QStringLiteral("ab"));
        UI(SpinEdit1)->setValue(40);
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        const QString uniform = groupsOf(drainTransmit());
        // Every "a" copied wrong, every "b" right.
        check(QString(uniform).replace(u'a', u'e'));

        copyControl<QCheckBox>("CopyDrillCheckBox")->click();
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        const QString drilled = groupsOf(drainTransmit());
        QVERIFY2(drilled.count(u'a') > uniform.count(u'a') + 40,
                 qPrintable(QStringLiteral("%1 a drilled, %2 uniform")
                                .arg(drilled.count(u'a'))
                                .arg(uniform.count(u'a'))));
    }

    void anAcceptedSessionIsWhereTheNextRunStarts() {
        windows->form1.SetSessionClick(3);
        UI(SpinEdit1)->setValue(4);
        UI(SpinEdit2)->setValue(2);
        for (int i = 0; i < 3; ++i)
            sendAndCopyRight();
        auto* next = copyControl<QPushButton>("CopyNextSessionButton");
        QVERIFY(next->isVisible());
        QVERIFY(copyControl<QCheckBox>("CopyStartThereNextTimeCheckBox")->isChecked());
        next->click();
        QCOMPARE(windows->form1.currentSession(), 4);
        QCOMPARE(UI(EditSym)->text(),
                 QString::fromStdU16String(std::u16string(practice::lessonSessions()[3].learnt)));
        UI(SpinEdit1)->setValue(7); // the counts last used are the ones kept

        // The next run: the main window starts as always, then goes where the learner asked.
        windows.reset();
        windows = wiredWindows(files);
        windows->form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows->form1));
        QCOMPARE(windows->form1.currentSession(), 11);
        windows->startWhereTheLearnerAsked();
        QCOMPARE(windows->form1.currentSession(), 4);
        QCOMPARE(UI(SpinEdit1)->value(), 7);
        QCOMPARE(UI(SpinEdit2)->value(), 2);
    }

    void withoutTheWishARunStartsAsAlways() {
        windows->form1.SetSessionClick(3);
        for (int i = 0; i < 3; ++i)
            sendAndCopyRight();
        copyControl<QCheckBox>("CopyStartThereNextTimeCheckBox")->setChecked(false);
        copyControl<QPushButton>("CopyNextSessionButton")->click();
        QCOMPARE(windows->form1.currentSession(), 4);

        windows.reset();
        windows = wiredWindows(files);
        windows->form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows->form1));
        windows->startWhereTheLearnerAsked();
        QCOMPARE(windows->form1.currentSession(), 11);
    }

    // A FIFO would hold the program in open() before any window showed.
    void aFifoAtTheSettingsPathIsLeftAlone() {
        windows.reset();
        const QString path = programSettingsPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile::remove(path);
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const auto removeFifo = qScopeGuard([&] { QFile::remove(path); });
        const std::optional<QString> problem = programSettingsProblem();
        QVERIFY(problem && problem->contains(path) && problem->contains(QStringLiteral("FIFO")));

        // A whole run that reads and writes the settings: drill, next session, start point.
        windows = wiredWindows(files);
        windows->form1.show();
        windows->startWhereTheLearnerAsked();
        windows->copyCheckWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows->copyCheckWindow));
        copyControl<QCheckBox>("CopyDrillCheckBox")->click();
        windows->form1.SetSessionClick(3);
        for (int i = 0; i < 3; ++i)
            sendAndCopyRight();
        copyControl<QPushButton>("CopyNextSessionButton")->click();
        QCOMPARE(windows->form1.currentSession(), 4);
        windows.reset();
        struct stat after {};
        QCOMPARE(lstat(QFile::encodeName(path).constData(), &after), 0);
        QVERIFY(S_ISFIFO(after.st_mode)); // not replaced by a file of settings
    }
};

MARLEK_TEST_MAIN(LearnerLoopTest)
#include "LearnerLoopTest.moc"
