// The practice that goes out, as the other windows meet it: the copy check keeps what a send
// keyed and marks the learner's copy of it, and "Save as sound" composes what a send would key.
#include "app/tests/WiredWindows.h"
#include "ui_MainWindow.h"

#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>

#define UI(name) FORM_CONTROL(windows->form1, TForm1, name)

class PracticeWiringTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir files;
    std::unique_ptr<MarlekWindows> windows;

    template <class Control> Control* copyControl(const char* name) {
        return formControl<Control>(windows->copyCheckWindow, name);
    }
    // What the keyer took, without the opener and end sign of a group send.
    static QString groupsOf(const QString& sent) { return sent.mid(7, sent.size() - 9); }

private Q_SLOTS:
    void init() { windows = wiredWindows(files); }
    void cleanup() {
        windows.reset();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void aSendIsCopiedCheckedAndScored() {
        UI(EditSym)->setText(QStringLiteral("abc"));
        UI(SpinEdit1)->setValue(2);
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        const QString groups = groupsOf(drainTransmit());
        QCOMPARE(groups.size(), 11);

        UI(CopyCheck1)->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&windows->copyCheckWindow));
        // One character copied wrong, the rest right.
        QString copy = groups.toUpper();
        copy[0] = copy[0] == u'A' ? u'B' : u'A';
        auto* edit = copyControl<QPlainTextEdit>("CopyEdit");
        QTest::keyClicks(edit, copy);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(copyControl<QLabel>("CopyScore")->text(), QStringLiteral("90 %"));
        QVERIFY(!copyControl<QTextBrowser>("CopyResult")->toPlainText().isEmpty());
    }

    void saveAsSoundComposesWhatTheSendWouldKey() {
        windows->form1.setSeedSource([] { return std::uint64_t{42}; });
        UI(EditSym2)->setText(QStringLiteral("kmrsuaptlowi"));
        turnDelimiter();
        QTest::mouseClick(UI(ButtonStart2), Qt::LeftButton);
        const QString sent = drainTransmit();
        const std::vector<std::uint8_t> composed = windows->form1.composedPractice(2, 42);
        QCOMPARE(QString::fromLatin1(reinterpret_cast<const char*>(composed.data()),
                                     static_cast<qsizetype>(composed.size())),
                 sent);

        UI(Memo1)->setPlainText(QStringLiteral("cq de dl1abc"));
        UI(CheckBoxIncEnd)->setChecked(true);
        const std::vector<std::uint8_t> text = windows->form1.composedPractice(3, 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(text.data()),
                            static_cast<qsizetype>(text.size())),
                 QByteArray("cq de dl1abc +"));
        QCOMPARE(UI(Memo1)->toPlainText(), QStringLiteral("cq de dl1abc")); // not written back
    }

private:
    void turnDelimiter() {
        onNextModalDialog([](QDialog& dialog) {
            qobject_cast<QInputDialog*>(&dialog)->setTextValue(QStringLiteral("="));
            dialog.accept();
        });
        UI(Delimiter1)->trigger();
    }
};

MARLEK_TEST_MAIN(PracticeWiringTest)
#include "PracticeWiringTest.moc"
