// The selection window under a window manager, which frames it only after it was first shown.
#include "selection/SelectionWindow.h"
#include "selection/WordPractice.h"
#include "selection/tests/support/NoPracticeFields.h"
#include "tests/support/TestApplication.h"
#include "ui_SelectionWindow.h"
#include "widgets/OuterSize.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// Runs the selection window against a real window manager and compares outer sizes, frame
// included. Framing and resizing happen asynchronously, so most checks poll with the QTRY macros
// instead of reading the geometry once. Qt Test calls init and cleanup around each test function
// and each data row, so every case starts with a window that has not been shown.
class SelectionFrameTest : public QObject {
    Q_OBJECT
private:
    // Declared before the window that is built on it, so it is destroyed after it.
    NoPracticeFields fields;
    std::unique_ptr<QWidget> host;
    QLineEdit* field = nullptr;
    std::unique_ptr<TFormSelection> selection;

private Q_SLOTS:
    void init() {
        host = std::make_unique<QWidget>();
        field = new QLineEdit(host.get());
        new QVBoxLayout(host.get());
        host->layout()->addWidget(field);
        host->setGeometry(100, 120, 300, 60);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // Without a window manager this wait runs out and the case fails here, before the
        // selection window exists.
        QTRY_VERIFY(frameExtra(*host).height() > 0); // the window manager has framed it
        selection = std::make_unique<TFormSelection>(fields);
    }
    void cleanup() {
        // The selection window has no parent to delete it and goes first, while the host and the
        // field it was opened beside still exist.
        selection.reset();
        host.reset();
    }

    // The first opening, before the window manager has framed the window, has the outer size of
    // every later one: below the minimum height (a short set) and above it.
    void firstOpeningHasTheOuterSizeOfLaterOnes_data() {
        // The sets lie on both sides of the 195 minimum: 4 rows plus 104 stay below it for rows up
        // to 22 pixels, and 38 rows exceed it from 3 pixels on.
        QTest::addColumn<QString>("characters");
        QTest::newRow("short set") << QStringLiteral("elv0");
        QTest::newRow("long set") << QString(38, u'x');
    }
    void firstOpeningHasTheOuterSizeOfLaterOnes() {
        QFETCH(QString, characters);
        const auto outerHeightOf = [](const QString& set) {
            return selection::fillOuterHeight(static_cast<std::size_t>(set.size()),
                                              TFormSelection::kItemHeight);
        };
        // A failed check inside this lambda leaves only the lambda, and the test goes on with its
        // next step; the caller therefore asks currentTestFailed before the final comparison.
        const auto open = [&](const QString& set) {
            field->setText(set);
            selection->openBeside(*field, set);
            QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
            // The frame has to be there first, since until then frameGeometry equals the bare
            // client area.
            QTRY_VERIFY(frameExtra(*selection).height() > 0);
            QTRY_COMPARE(selection->frameGeometry().height(), outerHeightOf(set));
        };
        // Closed as a user closes it: the window manager has let go of the window before it opens
        // again.
        const auto close = [&] {
            selection->close();
            QTRY_VERIFY(!selection->windowHandle()->isExposed());
        };
        open(characters);
        const QSize first = selection->frameGeometry().size();
        close();
        // A set of another length in between makes the last opening size the window anew.
        open(QStringLiteral("abcdefghij"));
        close();
        open(characters);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(selection->frameGeometry().size(), first);
    }

    void opensBesideTheField() {
        field->setText(QStringLiteral("elv0"));
        selection->openBeside(*field, field->text());
        QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
        // In global coordinates, to be comparable with frameGeometry. QRect::right() is the last
        // pixel inside, so a left edge greater than it means no overlap.
        const QRect anchor(field->mapToGlobal(QPoint(0, 0)), field->size());
        QTRY_VERIFY(selection->frameGeometry().left() > anchor.right());
        const QRect outer = selection->frameGeometry();
        // Beside means a gap under 40 pixels and some shared vertical extent, not aligned tops.
        QVERIFY2(outer.left() - anchor.right() < 40 && outer.top() <= anchor.bottom() &&
                     outer.bottom() >= anchor.top(),
                 qPrintable(QStringLiteral("%1,%2 beside %3,%4")
                                .arg(outer.left())
                                .arg(outer.top())
                                .arg(anchor.right())
                                .arg(anchor.top())));
    }

    void everyMenuShowsAtTheMinimumWidth() {
        selection->openBeside(*field, field->text());
        QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
        // Asks for far less than the minimum, so the width that results is the minimum itself.
        selection->resize(20, 20);
        QTRY_COMPARE(selection->frameGeometry().width(), selection::kMinimumOuterWidth);
        QMenuBar& bar = *FORM_CONTROL(*selection, TFormSelection, MainMenu1);
        // The menu bar gets its width from a later layout pass; item positions read before that
        // could belong to the old width.
        QTRY_COMPARE(bar.width(), selection->width());
        auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        // Qt moves menus that do not fit behind this extension button; a bar that has none, or
        // keeps it hidden, passes.
        QVERIFY(!overflow || !overflow->isVisible());
        for (QAction* menu : bar.actions()) {
            const QRect item = bar.actionGeometry(menu);
            QVERIFY2(!item.isEmpty() && bar.rect().contains(item), qPrintable(menu->text()));
        }
    }
};

MARLEK_TEST_MAIN(SelectionFrameTest)
#include "SelectionFrameTest.moc"
