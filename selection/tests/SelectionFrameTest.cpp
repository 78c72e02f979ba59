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

class SelectionFrameTest : public QObject {
    Q_OBJECT
private:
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
        QTRY_VERIFY(frameExtra(*host).height() > 0); // the window manager has framed it
        selection = std::make_unique<TFormSelection>(fields);
    }
    void cleanup() {
        selection.reset();
        host.reset();
    }

    void firstOpeningHasTheFillsOuterHeight() {
        field->setText(QString(38, u'x'));
        selection->openBeside(*field, field->text());
        QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
        QTRY_VERIFY(frameExtra(*selection).height() > 0);
        QTRY_COMPARE(selection->frameGeometry().height(), 38 * TFormSelection::kItemHeight + 104);
        selection->close();
        field->setText(QStringLiteral("abcdefghij"));
        selection->openBeside(*field, field->text());
        QTRY_COMPARE(selection->frameGeometry().height(), 10 * TFormSelection::kItemHeight + 104);
    }

    void opensBesideTheField() {
        field->setText(QStringLiteral("elv0"));
        selection->openBeside(*field, field->text());
        QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
        const QRect anchor(field->mapToGlobal(QPoint(0, 0)), field->size());
        QTRY_VERIFY(selection->frameGeometry().left() > anchor.right());
        const QRect outer = selection->frameGeometry();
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
        selection->resize(20, 20);
        QTRY_COMPARE(selection->frameGeometry().width(), selection::kMinimumOuterWidth);
        QMenuBar& bar = *FORM_CONTROL(*selection, TFormSelection, MainMenu1);
        QTRY_COMPARE(bar.width(), selection->width());
        auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(!overflow || !overflow->isVisible());
        for (QAction* menu : bar.actions()) {
            const QRect item = bar.actionGeometry(menu);
            QVERIFY2(!item.isEmpty() && bar.rect().contains(item), qPrintable(menu->text()));
        }
    }
};

MARLEK_TEST_MAIN(SelectionFrameTest)
#include "SelectionFrameTest.moc"
