// Pasting into the program's text boxes as a user pastes: Ctrl+V, Shift+Insert and a middle
// click. With an empty clipboard and selection, as after a fresh login, nothing changes; with
// text on the clipboard, the text arrives.
#include "app/tests/WiredWindows.h"

#include <QClipboard>
#include <QPlainTextEdit>

class PasteTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir files;
    std::unique_ptr<MarlekWindows> windows;
    QList<QPlainTextEdit*> textBoxes;

    static void pasteEveryWay(QPlainTextEdit& box) {
        QTest::mouseClick(box.viewport(), Qt::LeftButton);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::mouseClick(box.viewport(), Qt::MiddleButton);
    }

private Q_SLOTS:
    void init() {
        windows = wiredWindows(files);
        // Every window open, as the user opens them: some build their controls when first shown.
        textBoxes.clear();
        for (QWidget* window : std::initializer_list<QWidget*>{
                 &windows->form1, &windows->formSelection, &windows->transceiverWindow,
                 &windows->keyerWindow, &windows->copyCheckWindow}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            textBoxes += window->findChildren<QPlainTextEdit*>();
        }
        // The free text, the buffer monitor, the word store, the radio's log and the copy.
        QVERIFY2(textBoxes.size() >= 5, qPrintable(QString::number(textBoxes.size())));
    }
    void cleanup() {
        windows.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void nothingToPasteChangesNothing() {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
        for (QPlainTextEdit* box : textBoxes) {
            box->setPlainText(QStringLiteral("cq de"));
            pasteEveryWay(*box);
            QCOMPARE(box->toPlainText(), QStringLiteral("cq de"));
        }
    }

    void textOnTheClipboardArrives() {
        for (QPlainTextEdit* box : textBoxes) {
            QGuiApplication::clipboard()->setText(QStringLiteral("pse k"));
            box->clear();
            QTest::mouseClick(box->viewport(), Qt::LeftButton);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(box->toPlainText(), QStringLiteral("pse k"));
        }
    }
};

MARLEK_TEST_MAIN(PasteTest)
#include "PasteTest.moc"
