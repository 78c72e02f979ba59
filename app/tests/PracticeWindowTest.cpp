/*
 * Drives the practice fields, session menu, delimiter and buffer monitor of a shown main window. A
 * send goes from a field through its handler into the keyer's transmit buffer, where the held
 * keyer leaves it until a test drains it and compares the exact characters. The status text is
 * checked beside it, because it reports how many characters and lines were taken. Tests of the
 * receive side first let the engine key symbols by hand, which moves them from the transmit to the
 * receive buffer. The buffers are global, so a test that sends also drains what it sent.
 */
#include "app/MainWindow.h"
#include "app/tests/support/MainWindowDriver.h"
#include "keyer/HeldEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "ui_MainWindow.h"

#include <QInputDialog>
#include <QLineEdit>

#include <climits>

// The main window's practice handlers, driven through their controls with the keyer held.
#define UI(name) FORM_CONTROL(*form, TForm1, name)

class PracticeWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TForm1> form;
    // Borrowed from holdKeying; keyNext on it keys one waiting symbol and makes it readable on the
    // receive side.
    brenoxex::HeldEngine* engine = nullptr;

    // Registers the answer and then triggers the menu item, in that order, because the box is open
    // and blocking while trigger runs. The box's title, label and length limit are checked on the
    // way.
    void answerDelimiterBox(const QString& text, bool confirm) {
        onNextModalDialog([text, confirm](QDialog& dialog) {
            auto* box = qobject_cast<QInputDialog*>(&dialog);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("select delimiter"));
            QCOMPARE(box->labelText(), QStringLiteral("Enter:"));
            auto* field = box->findChild<QLineEdit*>();
            QCOMPARE(field->maxLength(), 255);
            // A text offered as the default must be selected, so that typing replaces it instead
            // of adding to it.
            if (!field->text().isEmpty())
                QVERIFY(field->hasSelectedText());
            field->setText(text);
            confirm ? box->accept() : box->reject();
        });
        UI(Delimiter1)->trigger();
    }

    void showField4() {
        // At its first height the window hides group 4; the user makes it taller to use it.
        form->resize(form->width(), 500);
        // The new layout arrives with later events, so the button's height is polled until it can
        // be clicked.
        QTRY_VERIFY(UI(Button1)->height() > 10);
    }

private Q_SLOTS:
    // The window is shown for every test here, because clicks and focus need visible controls.
    void init() {
        engine = &brenoxex::holdKeying();
        TestApplication::instance().errors.clear();
        form = std::make_unique<TForm1>(std::make_unique<SilentVolume>());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { form.reset(); }

    // The column memoAfter is separate from sent because framing changes the field itself, and
    // because a line break is "\n" in the field but CR LF in the keyer.
    void freeTextIsFramedSentAndCounted_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("end");
        QTest::addColumn<QString>("memoAfter");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("status");
        // "vvv * " has 6 characters, "abc" 3 and " +" 2, which gives 11.
        QTest::newRow("framed") << "abc" << true << true << "vvv * abc +"
                                << "vvv * abc +"
                                << "11 Zeichen übertragen 1 Zeilen";
        QTest::newRow("two lines") << "ab\ncd" << false << false << "ab\ncd"
                                   << "ab\r\ncd"
                                   << "6 Zeichen übertragen 2 Zeilen";
        // An empty text has no lines at all, not one empty line.
        QTest::newRow("empty") << "" << false << false << ""
                               << ""
                               << "0 Zeichen übertragen 0 Zeilen";
        // A break at the end adds its two characters, 2 + 2 = 4, but opens no second line in the
        // count.
        QTest::newRow("final break") << "ab\n"
                                     << false << false << "ab\n"
                                     << "ab\r\n"
                                     << "4 Zeichen übertragen 1 Zeilen";
        // Opener and end sign are added around nothing, 6 + 2 = 8, so the two spaces in the middle
        // meet.
        QTest::newRow("empty framed") << "" << true << true << "vvv *  +"
                                      << "vvv *  +"
                                      << "8 Zeichen übertragen 1 Zeilen";
        // The keyer takes one byte for a character: U+0101 goes out as its low byte 1, while
        // U+00E4 fits and stays as it is.
        QTest::newRow("above 255")
            << QStringLiteral("\u0101\u00e4") << false << false << QStringLiteral("\u0101\u00e4")
            << QStringLiteral("\u0001\u00e4") << "2 Zeichen übertragen 1 Zeilen";
    }
    void freeTextIsFramedSentAndCounted() {
        QFETCH(QString, memo);
        QFETCH(bool, start);
        QFETCH(bool, end);
        UI(Memo1)->setPlainText(memo);
        UI(CheckBoxIncStart)->setChecked(start);
        UI(CheckBoxIncEnd)->setChecked(end);
        QTest::mouseClick(UI(ButtonStart3), Qt::LeftButton);
        QTEST(UI(Memo1)->toPlainText(), "memoAfter");
        QTEST(drainTransmit(), "sent");
        QTEST(form->statusText(), "status");
    }

    void sendingTwiceWithTheOpenerPutsItInTwice() {
        UI(Memo1)->setPlainText(QStringLiteral("ok"));
        UI(CheckBoxIncStart)->setChecked(true);
        form->ButtonStart3Click();
        form->ButtonStart3Click();
        // The first send leaves the opener in the field, so the second puts another one before it.
        // The buffer holds both sends with nothing between them: "vvv * ok" and then "vvv * vvv *
        // ok".
        QCOMPARE(UI(Memo1)->toPlainText(), QStringLiteral("vvv * vvv * ok"));
        QCOMPARE(drainTransmit(), QStringLiteral("vvv * okvvv * vvv * ok"));
    }

    void clearAndEraseWindowEmptyField3() {
        // The plus sign turns each lambda into a plain function pointer; without it the two would
        // have different types and could not share one list.
        for (auto empty : {+[](TForm1& f) {
                               QTest::mouseClick(FORM_CONTROL(f, TForm1, MemoClear),
                                                 Qt::LeftButton);
                           },
                           +[](TForm1& f) { FORM_CONTROL(f, TForm1, EraseWindow1)->trigger(); }}) {
            UI(Memo1)->setPlainText(QStringLiteral("abc\ndef"));
            empty(*form);
            QCOMPARE(UI(Memo1)->toPlainText(), QString());
        }
        // Emptying the field must not send anything, so the transmit buffer is still empty after
        // both ways.
        QCOMPARE(drainTransmit(), QString());
    }

    void sessionsFillFieldsAndCheckOnlyTheChosenItem() {
        const QList<QAction*> items = UI(Session1)->actions();
        // Two different items are chosen in turn, so the check below also proves that the first
        // one lost its mark.
        items[3]->trigger();
        items[1]->trigger();
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(items[i]->isChecked(), i == 1);
        QCOMPARE(UI(EditSym)->text(), QStringLiteral("aelqsv0"));
        QCOMPARE(UI(EditSym2)->text(), QStringLiteral("toc2="));
        QCOMPARE(items[1]->statusTip(), QStringLiteral("Alt: aelqsv0\r\nNeu: toc2="));
        items[1]->trigger(); // choosing the checked item again keeps it checked
        QVERIFY(items[1]->isChecked());
        // The mark records which session was chosen, not what the fields hold, so editing a field
        // by hand leaves it alone.
        UI(EditSym)->setText(QStringLiteral("by hand"));
        QVERIFY(items[1]->isChecked());
    }

    void delimiterOnCancelOffAndOnAgain() {
        // Cancel drops the typed text but still turns the delimiter on. With no text yet, the
        // separator is the two spaces that would surround it.
        answerDelimiterBox(QStringLiteral("ignored"), false);
        QVERIFY(UI(Delimiter1)->isChecked());
        QCOMPARE(UI(Delimiter1)->text(), QStringLiteral("Delimiter = "));
        QCOMPARE(form->groupSeparator(), std::u16string(u"  "));

        UI(Delimiter1)->trigger();
        QVERIFY(!UI(Delimiter1)->isChecked());
        QCOMPARE(UI(Delimiter1)->text(), QStringLiteral("Delimiter"));

        answerDelimiterBox(QStringLiteral("="), true);
        QCOMPARE(UI(Delimiter1)->text(), QStringLiteral("Delimiter = ="));
        UI(Delimiter1)->trigger();
        // Off keeps the text, and on again offers it as the default.
        onNextModalDialog([](QDialog& dialog) {
            auto* box = qobject_cast<QInputDialog*>(&dialog);
            QCOMPARE(box->textValue(), QStringLiteral("="));
            box->reject();
        });
        // Cancelling this time keeps the earlier "=", so the groups below are joined by " = ".
        UI(Delimiter1)->trigger();
        QCOMPARE(UI(Delimiter1)->text(), QStringLiteral("Delimiter = ="));

        UI(EditSym)->setText(QStringLiteral("k"));
        UI(SpinEdit1)->setValue(2);
        form->ButtonStart5Click();
        QCOMPARE(drainTransmit(), QStringLiteral("\rvvv * kkkkk = kkkkk +"));
    }

    void anEmptiedCountFieldSendsOneGroupAndKeepsItsText() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        UI(EditSym)->setText(QStringLiteral("e"));
        // The text is removed through the inner line edit, because the spin box's own setters
        // always leave a number in it.
        QLineEdit* countText = UI(SpinEdit1)->findChild<QLineEdit*>();
        QTest::mouseClick(countText, Qt::LeftButton);
        QVERIFY(countText->hasFocus());
        countText->selectAll();
        QTest::keyClick(countText, Qt::Key_Backspace);
        // The click on "send text" takes the focus away from the emptied field first.
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        QVERIFY(!countText->hasFocus());
        // Losing the focus must not fill a number back in. The empty field counts as zero, which
        // still sends one group.
        QCOMPARE(countText->text(), QString());
        QCOMPARE(drainTransmit(), QStringLiteral("\rvvv * eeeee +"));
    }

    void freeTextIsSentAsTheFieldShowsIt() {
        // A no-break space is a character of its own, not a space; a line separator (pasted,
        // or Shift+Return) shows as a new line and goes out as one.
        UI(Memo1)->insertPlainText(QString::fromUtf16(u"\u00A0a\u2028b"));
        QTest::mouseClick(UI(ButtonStart3), Qt::LeftButton);
        QCOMPARE(drainTransmit(), QString::fromUtf16(u"\u00A0a\r\nb"));
        // The no-break space, "a" and "b" count 1 each and the line separator 2, as CR LF, so 5
        // characters in 2 lines.
        QCOMPARE(form->statusText(), QStringLiteral("5 Zeichen übertragen 2 Zeilen"));
    }

    void aSendTheKeyerCannotTakeWholeSaysSoAndStopsComposing() {
        UI(EditSym)->setText(QStringLiteral("ab"));
        UI(SpinEdit1)->setValue(INT_MAX);
        QTest::mouseClick(UI(ButtonStart5), Qt::LeftButton);
        // N groups take 5N characters and N - 1 spaces; with the 7 of the opener and the 2 of the
        // end sign that is 6N + 8. The ULL keeps the product out of int, where it would overflow.
        const std::uint64_t planned = 6ULL * INT_MAX + 8; // opener, groups, spaces, end sign
        // The transmit buffer holds 2^20 = 1048576 symbols; everything planned beyond that is
        // reported as not accepted.
        const std::uint64_t taken = std::uint64_t{1} << 20;
        QCOMPARE(form->statusText(), QStringLiteral("%1 Zeichen übertragen (%2 nicht angenommen: "
                                                    "Puffer voll)")
                                         .arg(taken)
                                         .arg(planned - taken));
        QCOMPARE(drainTransmit().size(), qsizetype(taken));

        // Counting from 1 puts in one symbol less than the buffer holds, so exactly one place is
        // free. Of "abc" the "a" fits and 2 characters are refused.
        for (int i = 1; i < (1 << 20); ++i)
            _BrenoxPutSymToTxBuffer('e');
        UI(Memo1)->setPlainText(QStringLiteral("abc"));
        QTest::mouseClick(UI(ButtonStart3), Qt::LeftButton);
        QCOMPARE(form->statusText(),
                 QStringLiteral("1 Zeichen übertragen 1 Zeilen (2 nicht angenommen: Puffer voll)"));
        QVERIFY(drainTransmit().endsWith(QStringLiteral("ea")));
    }

    void readTxBufferDrainsIntoField4() {
        showField4();
        // Symbol 13 becomes a line break in the field, while 0 and 255 are taken from the buffer
        // but leave nothing visible.
        for (int symbol : {int{'a'}, int{'b'}, 13, int{'c'}, 0, 255})
            _BrenoxPutSymToTxBuffer(symbol);
        UI(Memo2)->setPlainText(QStringLiteral("old"));
        QTest::mouseClick(UI(Button1), Qt::LeftButton);
        QCOMPARE(UI(Memo2)->toPlainText(), QStringLiteral("oldab\nc"));
        // One press reads until the buffer answers -1, its sign for empty, and that last answer
        // stays in the status text.
        QCOMPARE(form->statusText(), QStringLiteral("txsym = -1"));
        QCOMPARE(_BrenoxGetSymFromTxBuffer(), -1);

        // On an empty buffer the press still writes the status, replacing "kept", but adds nothing
        // to the field.
        form->setStatusText(QStringLiteral("kept"));
        QTest::mouseClick(UI(Button1), Qt::LeftButton);
        QCOMPARE(UI(Memo2)->toPlainText(), QStringLiteral("oldab\nc"));
        QCOMPARE(form->statusText(), QStringLiteral("txsym = -1"));
    }

    void readRxBufferTakesOneSymbolPerPress() {
        // 228 is "ä" in Latin-1, so this also covers a symbol above the ASCII range.
        for (int symbol : {228, int{'z'}})
            _BrenoxPutSymToTxBuffer(symbol);
        // Both symbols have to be keyed first, as the receive buffer gets a symbol only when the
        // keyer has taken it from the transmit side.
        QVERIFY(engine->keyNext());
        QVERIFY(engine->keyNext());
        showField4();
        form->setStatusText(QStringLiteral("untouched"));
        QTest::mouseClick(UI(Button2), Qt::LeftButton);
        QCOMPARE(UI(Memo2)->toPlainText(), QStringLiteral("ä"));
        QTest::mouseClick(UI(Button2), Qt::LeftButton);
        QTest::mouseClick(UI(Button2), Qt::LeftButton); // empty: nothing changes
        QCOMPARE(UI(Memo2)->toPlainText(), QStringLiteral("äz"));
        // Unlike the button for the transmit buffer, this one never writes the status text, even
        // when there is nothing to read.
        QCOMPARE(form->statusText(), QStringLiteral("untouched"));
    }
};

MARLEK_TEST_MAIN(PracticeWindowTest)
#include "PracticeWindowTest.moc"
