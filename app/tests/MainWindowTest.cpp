/*
 * Runs the main window alone, with a silent volume backend and a held keyer, so that sent text can
 * be read back instead of being keyed. The tests start from a fresh window and either click its
 * controls or call a handler directly, then compare fields, status text and drained symbols.
 * Errors raised in handlers are collected by the test application, whose list is emptied before
 * each test. Dialogs block their caller, so an answer is registered before the action that opens
 * one. The tests of size and layout show the window first and wait for the window manager.
 */
#include "app/MainWindow.h"
#include "app/HelpFiles.h"
#include "app/tests/support/MainWindowDriver.h"
#include "keyer/HeldEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <stdexcept>

#define UI(name) FORM_CONTROL(*form, TForm1, name)

class MainWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TForm1> form;
    // Borrowed from holdKeying, so the fixture never deletes it.
    brenoxex::HeldEngine* engine = nullptr;

private Q_SLOTS:
    // Keying is held before the window is made, because creating the window already opens the
    // keyer exchange.
    void init() {
        engine = &brenoxex::holdKeying();
        TestApplication::instance().errors.clear();
        form = std::make_unique<TForm1>(std::make_unique<SilentVolume>());
    }
    void cleanup() { form.reset(); }

    void startsWithTheExchangeResultAndSession11() {
        // The exchange's result is replaced at once by the master volume, here unreadable.
        QCOMPARE(form->statusText(), QStringLiteral("0"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(UI(EditSym)->text(), QStringLiteral("abcdefghijklmnopqrstuvwxyz01234579=?/."));
        QCOMPARE(UI(EditSym2)->text(), QStringLiteral("68,-@"));
        const QList<QAction*> sessions = UI(Session1)->actions();
        // The actions count from 0, so index 10 is session 11, the one checked at the start.
        for (qsizetype i = 0; i < sessions.size(); ++i)
            QCOMPARE(sessions[i]->isChecked(), i == 10);
        QCOMPARE(UI(SpinEdit1)->value(), 5);
        QCOMPARE(UI(SpinEdit2)->value(), 4);
        // The form's hint, up to its "|", becomes the tooltip.
        QCOMPARE(UI(EditSym)->toolTip(),
                 QStringLiteral("type in signs or\nright-click for individual selection"));
        QCOMPARE(form->groupSeparator(), std::u16string(u" "));
        QVERIFY(!UI(Delimiter1)->isChecked());
    }

    void firstShowIsMinimumHeightAndShrinkingSnapsBack() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The window manager applies sizes later than the call that asks for them, so the outer
        // height is polled rather than read once.
        QTRY_COMPARE(form->frameGeometry().height(), TForm1::kMinimumOuterHeight);
        // Groups 1 to 3 stay fully inside the window; group 4 takes the loss.
        const QWidget* group3 = UI(GroupBox3);
        // The lower edge of group 3 is mapped into the window's coordinates, because its own
        // geometry is relative to its parent and could not be compared with the status bar.
        const QPoint bottom = group3->mapTo(form.get(), QPoint(0, group3->height()));
        QVERIFY2(bottom.y() <= UI(StatusBar1)->geometry().top(),
                 qPrintable(QStringLiteral("group 3 ends at %1").arg(bottom.y())));
        // Both sides are below the minimum, so the outer size must come back as 480 by 285. The
        // later 700 by 500 is above it and has to stay; there height() is compared, as resize sets
        // the size without the frame.
        form->resize(200, 100);
        QTRY_COMPARE(form->frameGeometry().width(), TForm1::kMinimumOuterWidth);
        QCOMPARE(form->frameGeometry().height(), TForm1::kMinimumOuterHeight);
        form->resize(700, 500);
        QTRY_COMPARE(form->height(), 500);
    }

    // At the first height group 4 has no room: its controls hide rather than shrink to lines
    // without labels, and come back whole once the window is taller. Run at 1x and 2x scale.
    void everyShownButtonShowsItsLabelInFull() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_COMPARE(form->frameGeometry().height(), TForm1::kMinimumOuterHeight);
        const auto checkButtons = [this] {
            for (const QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
                // Hidden buttons are skipped: group 4 has no room at the first height, and its
                // controls need no readable label until they show.
                if (!button->isVisibleTo(form.get()) || button->text().isEmpty())
                    continue;
                QVERIFY2(button->height() >= button->minimumSizeHint().height(),
                         qPrintable(button->objectName()));
                // The "&" marks the shortcut letter and is not drawn, so it is taken out before
                // the label is measured.
                QVERIFY2(button->width() >=
                             button->fontMetrics().horizontalAdvance(button->text().remove(u'&')),
                         qPrintable(button->objectName()));
            }
        };
        checkButtons();
        // The first pass leaves out the hidden Button1; the second, at a height of 500, includes
        // it.
        QVERIFY(!UI(Button1)->isVisibleTo(form.get()));
        form->resize(form->width(), 500);
        QTRY_VERIFY(UI(Button1)->isVisibleTo(form.get()));
        checkButtons();
    }

    void field1SendsFramedGroupsIntoTheKeyer() {
        UI(SpinEdit1)->setValue(5);
        UI(EditSym)->setText(QStringLiteral("ab"));
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        const QString sent = drainTransmit();
        // 7 characters of opener, 29 of groups (5 groups of 5 and 4 spaces) and 2 of end sign make
        // 38.
        QCOMPARE(sent.size(), 38);
        QVERIFY(sent.startsWith(QStringLiteral("\rvvv * ")));
        QVERIFY(sent.endsWith(QStringLiteral(" +")));
        static const QRegularExpression groups(QStringLiteral("^([ab]{5} ){4}[ab]{5}$"));
        // The groups begin after the 7 characters of the opener, and mid leaves the end sign out
        // of the match.
        QVERIFY(groups.match(sent.mid(7, 29)).hasMatch());
    }

    void field2UsesTheDelimiterAndReadsBadCountsAsZero() {
        // With the delimiter on, the text between two groups is a space, the delimiter and a
        // space, here " = ".
        turnDelimiterOn(*form, QStringLiteral("="));
        UI(EditSym2)->setText(QStringLiteral("x"));
        UI(SpinEdit2)->setValue(2);
        form->ButtonStart2Click();
        QCOMPARE(drainTransmit(), QStringLiteral("\rvvv * xxxxx = xxxxx +"));
        auto* countText = UI(SpinEdit2)->findChild<QLineEdit*>();
        countText->selectAll();
        // A lone "-" is typed into the spin box's inner line edit, since setValue could not
        // produce a text that is no number. It counts as zero, and a count of zero still sends one
        // group.
        QTest::keyClicks(countText, QStringLiteral("-"));
        QCOMPARE(UI(SpinEdit2)->cleanText(), QStringLiteral("-"));
        // Calling the handler directly moves no focus, so the spin box gets no chance to tidy the
        // "-" before the count is read.
        form->ButtonStart2Click();
        QCOMPARE(drainTransmit(), QStringLiteral("\rvvv * xxxxx +"));
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void anErrorInAHandlerIsShownAndTheProgramGoesOn() {
        // Qt runs slots in the order they were connected. The window's own handler was connected
        // when the window was made, so it empties the field before this one throws.
        QObject::connect(UI(MemoClear), &QPushButton::clicked, form.get(),
                         [] { throw std::runtime_error("broken handler"); });
        UI(Memo1)->setPlainText(QStringLiteral("kept"));
        QTest::mouseClick(UI(MemoClear), Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors, QStringList{QStringLiteral("broken handler")});
        QCOMPARE(UI(Memo1)->toPlainText(), QString());
        // A normal send afterwards shows that the error ended only the one handler, not the
        // program's event handling.
        UI(EditSym)->setText(QStringLiteral("e"));
        UI(SpinEdit1)->setValue(1);
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        QCOMPARE(drainTransmit(), QStringLiteral("\rvvv * eeeee +"));
    }

    void aboutShowsTheBuildVersion() {
        QString shown;
        // The answer is registered first, because trigger does not return until the message box is
        // closed.
        onNextModalDialog([&shown](QDialog& dialog) {
            shown = qobject_cast<QMessageBox*>(&dialog)->text();
            dialog.accept();
        });
        UI(About1)->trigger();
        QVERIFY(shown.contains(QStringLiteral("\n        V0.2.0.1\n    ")));
    }

    // The three lookups build on one another: with neither file the result is empty, with only the
    // manual it is the manual, and once the .hlp file exists it wins although the manual is still
    // there.
    void helpIsTheFileBesideTheProgramElseTheInstalledManual() {
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        const QString programFolder = prefix.filePath(QStringLiteral("bin"));
        QCOMPARE(findHelp(programFolder), QString());
        const QString manual = prefix.filePath(QStringLiteral("share/doc/marlek-control/manual"));
        QVERIFY(QDir().mkpath(manual));
        QFile page(manual + QStringLiteral("/index.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        QCOMPARE(findHelp(programFolder), page.fileName());
        QFile helpFile(programFolder + QStringLiteral("/MarlekControl.hlp"));
        QVERIFY(helpFile.open(QIODevice::WriteOnly));
        helpFile.close();
        QCOMPARE(findHelp(programFolder), helpFile.fileName());
    }

    void helpIsLookedUpBesideTheProgramOnly() {
        // A help file in the current folder must not be the one opened.
        QTemporaryDir folder;
        QFile planted(folder.filePath(QStringLiteral("MarlekControl.hlp")));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.close();
        const QString previous = QDir::currentPath();
        // The current folder belongs to the whole process, so it is put back before any comparison
        // can end the test early.
        QDir::setCurrent(folder.path());
        UI(Help1)->trigger();
        QDir::setCurrent(previous);
        const QDir programFolder(QCoreApplication::applicationDirPath());
        // The error names both places that were searched. cleanPath folds the ".." away, so the
        // expected manual path has no "bin/.." in it.
        QCOMPARE(TestApplication::instance().errors,
                 QStringList{QStringLiteral("Cannot find the help file %1\nnor the user manual %2")
                                 .arg(programFolder.filePath(QStringLiteral("MarlekControl.hlp")),
                                      QDir::cleanPath(programFolder.filePath(QStringLiteral(
                                          "../share/doc/marlek-control/manual/index.html"))))});
    }
};

MARLEK_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
