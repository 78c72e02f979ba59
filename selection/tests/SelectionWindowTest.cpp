#include "app/TextControls.h"
#include "app/Unit1.h"
#include "app/tests/support/SilentVolume.h"
#include "app/tests/support/TestApplication.h"
#include "keyer/HeldEngine.h"
#include "selection/Unit2.h"
#include "selection/WordList.h"
#include "ui_Unit1.h"
#include "ui_Unit2.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QStatusTipEvent>
#include <QTemporaryDir>

namespace {

void answerNextInput(const QString& answer) {
    onNextModalDialog([answer](QDialog& dialog) {
        auto& input = dynamic_cast<QInputDialog&>(dialog);
        QCOMPARE(input.windowTitle(), QStringLiteral("Input count of words"));
        QCOMPARE(input.labelText(), QStringLiteral("Enter"));
        QCOMPARE(input.textValue(), QStringLiteral("10"));
        input.setTextValue(answer);
        input.accept();
    });
}

void chooseNextFile(const QString& path, QString* offered = nullptr) {
    onNextModalDialog([path, offered](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        if (offered)
            *offered = files.selectedFiles().value(0);
        // Typed into the name field, as a user gives a full path.
        auto* name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        dialog.accept(); // the file dialog's own accept, as its "Open" button runs it
    });
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::vector<std::u16string> storeLines(const TFormSelection& window) {
    const std::u16string text = memoText(*window.ui->MemoWords);
    std::vector<std::u16string> lines;
    for (std::u16string_view line : selection::splitStoreLines(text))
        lines.emplace_back(line);
    return lines;
}

} // namespace

class SelectionWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TFormSelection> selection;

    QListWidget& list() { return *selection->ui->CheckListBox1; }
    QString itemTexts() {
        QString texts;
        for (int row = 0; row < list().count(); ++row)
            texts += list().item(row)->text();
        return texts;
    }
    int checkedCount() {
        int checked = 0;
        for (int row = 0; row < list().count(); ++row)
            checked += list().item(row)->checkState() == Qt::Checked ? 1 : 0;
        return checked;
    }
    void tick(const QString& characters) {
        for (int row = 0; row < list().count(); ++row)
            if (characters.contains(list().item(row)->text()))
                list().item(row)->setCheckState(Qt::Checked);
    }
    void rightClick(QLineEdit* field) { Q_EMIT field->customContextMenuRequested(QPoint(1, 1)); }
    void showSelection() {
        rightClick(form->ui->EditSym);
        QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
    }

private Q_SLOTS:
    void init() {
        brenoxex::holdKeying();
        TestApplication::instance().errors.clear();
        form = std::make_unique<TForm1>(std::make_unique<SilentVolume>());
        selection = std::make_unique<TFormSelection>(form.get());
        form->connectPeers(selection.get(), nullptr);
    }
    void cleanup() {
        selection.reset();
        form.reset();
    }

    void startsWithTheDesignControls() {
        QCOMPARE(selection->windowTitle(), QStringLiteral("Selection"));
        QCOMPARE(itemTexts(), QStringLiteral("abcdefg"));
        QCOMPARE(checkedCount(), 0);
        QCOMPARE(memoText(*selection->ui->MemoWords), u"M\r\ne\r\nm\r\no\r\nW\r\no\r\nr\r\nd\r\ns");
        QCOMPARE(selection->ui->Button4->text(), QStringLiteral("Words to 3"));
        QStringList menus;
        for (QAction* menu : selection->ui->MainMenu1->actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{"File", "Read", "Set", "Select", "Deselect"}));
        QCOMPARE(selection->ui->CheckListBox1->toolTip(), QStringLiteral("Click for selection"));
        QCOMPARE(selection->OpenDialog1->windowTitle(), QStringLiteral("Read words from file"));
        QCOMPARE(selection->OpenDialog1->defaultSuffix(), QStringLiteral("txt"));
        QCOMPARE(selection->OpenDialog1->nameFilters(),
                 (QStringList{"Text-Datei (*.txt)", "Alle Dateien (*)"}));
        QCOMPARE(selection->OpenDialog1->selectedNameFilter(),
                 QStringLiteral("Text-Datei (*.txt)"));
        QVERIFY(!selection->isVisible());
    }

    void rightClickShowsTheFieldsCharactersAtTheMinimumHeight() {
        form->ui->EditSym->setText(QStringLiteral("elv0"));
        showSelection();
        QCOMPARE(itemTexts(), QStringLiteral("elv0"));
        QCOMPARE(checkedCount(), 0);
        QTRY_COMPARE(selection->frameGeometry().height(), 195);
        QVERIFY(selection->frameGeometry().width() >= 204);

        form->ui->EditSym2->setText(QStringLiteral("68,-@"));
        rightClick(form->ui->EditSym2);
        QCOMPARE(itemTexts(), QStringLiteral("68,-@"));
    }

    void setAllGrowsTheWindowAndTheWordStore() {
        showSelection();
        QTRY_COMPARE(selection->frameGeometry().height(), 195);
        const int storeHeight = selection->ui->MemoWords->height();
        selection->ui->All1->trigger();
        QCOMPARE(list().count(), 47);
        QCOMPARE(list().visualItemRect(list().item(0)).height(), TFormSelection::kItemHeight);
        QTRY_COMPARE(selection->frameGeometry().height(), 715);
        QTRY_COMPARE(selection->ui->MemoWords->height(), storeHeight + 715 - 195);
        selection->ui->Number1->trigger();
        QCOMPARE(itemTexts(), QStringLiteral("0123456789"));
        QTRY_COMPARE(selection->frameGeometry().height(), 234);
    }

    void selectAndDeselectByClass() {
        selection->ui->All1->trigger();
        selection->ui->Special2->trigger();
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral(".,-=?/()@\"'"));
        selection->ui->Numbers1->trigger();
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral("0123456789.,-=?/()@\"'"));
        selection->ui->Special3->trigger();
        selection->ui->Characters1->trigger();
        QCOMPARE(toQString(selection->selectedSet()),
                 QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
        selection->ui->Numbers2->trigger();
        selection->ui->Characters2->trigger();
        QCOMPARE(checkedCount(), 0);
        selection->ui->All2->trigger();
        QCOMPARE(checkedCount(), 47);
        selection->ui->All3->trigger();
        QCOMPARE(checkedCount(), 0);

        form->ui->EditSym->setText(QStringLiteral("aB5Ü"));
        selection->ui->N11->trigger();
        selection->ui->Special2->trigger();
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral("BÜ"));
    }

    void transfersTheTickedSet() {
        form->ui->EditSym2->setText(QStringLiteral("abcde"));
        selection->ui->N21->trigger();
        tick(QStringLiteral("ace"));
        QTest::mouseClick(selection->ui->Button1, Qt::LeftButton);
        QTest::mouseClick(selection->ui->Button2, Qt::LeftButton);
        QTest::mouseClick(selection->ui->Button3, Qt::LeftButton);
        QCOMPARE(form->ui->EditSym->text(), QStringLiteral("ace"));
        QCOMPARE(form->ui->EditSym2->text(), QStringLiteral("ace"));
        QCOMPARE(form->ui->Memo1->toPlainText(), QStringLiteral("ace"));
        selection->ui->All3->trigger();
        QTest::mouseClick(selection->ui->Button3, Qt::LeftButton);
        QCOMPARE(form->ui->Memo1->toPlainText(), QString());
    }

    void closingHidesAndKeepsTheTicks() {
        form->ui->EditSym->setText(QStringLiteral("abc"));
        showSelection();
        tick(QStringLiteral("b"));
        selection->ui->Close1->trigger();
        QVERIFY(!selection->isVisible());
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral("b"));
        form->ui->EditSym->setText(QStringLiteral("xyz"));
        rightClick(form->ui->EditSym);
        QVERIFY(selection->isVisible());
        QCOMPARE(itemTexts(), QStringLiteral("xyz"));
    }

    void neverShrinksBelowItsMinimum() {
        showSelection();
        selection->resize(20, 20);
        QTRY_COMPARE(selection->frameGeometry().height(), 195);
        QTRY_COMPARE(selection->frameGeometry().width(), 204);
        selection->resize(400, 500);
        QTRY_COMPARE(selection->frameGeometry().height(), 504);
    }

    void statusBarShowsNoText() {
        showSelection();
        QStatusTipEvent tip(QStringLiteral("Click for selection"));
        QApplication::sendEvent(selection->ui->CheckListBox1, &tip);
        QCOMPARE(selection->ui->StatusBar1->currentMessage(), QString());
    }

    void wordsTo3FillsField3WithWordsOfTheTickedCharacters() {
        setMemoText(*selection->ui->MemoWords, u"TITLE\r\ntea\r\nEAT\r\ncat\r\n");
        form->ui->EditSym->setText(QStringLiteral("aetx"));
        selection->ui->N11->trigger();
        tick(QStringLiteral("aet"));
        form->ui->Delimiter1->setChecked(true);
        form->Delimiter = QStringLiteral("=");
        answerNextInput(QStringLiteral("3"));
        QTest::mouseClick(selection->ui->Button4, Qt::LeftButton);
        static const QRegularExpression threeWords(
            QStringLiteral("^(tea|eat) = (tea|eat) = (tea|eat)$"));
        QVERIFY2(threeWords.match(form->ui->Memo1->toPlainText()).hasMatch(),
                 qPrintable(form->ui->Memo1->toPlainText()));

        form->ui->Delimiter1->setChecked(false);
        answerNextInput(QStringLiteral("-5"));
        selection->Button4Click();
        QCOMPARE(form->ui->Memo1->toPlainText().split(u' ').size(), 1000);

        answerNextInput(QStringLiteral("00"));
        selection->Button4Click();
        QVERIFY(QStringList({"tea", "eat"}).contains(form->ui->Memo1->toPlainText()));
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void wordsTo3StopsOnCancelZeroAndBadCounts() {
        form->ui->Memo1->setPlainText(QStringLiteral("kept"));
        selection->ui->All1->trigger();
        selection->ui->All2->trigger();
        onNextModalDialog([](QDialog& dialog) { dialog.reject(); });
        selection->Button4Click();
        answerNextInput(QStringLiteral("0"));
        selection->Button4Click();
        QCOMPARE(form->ui->Memo1->toPlainText(), QStringLiteral("kept"));
        answerNextInput(QStringLiteral("abc"));
        QTest::mouseClick(selection->ui->Button4, Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors,
                 QStringList{QStringLiteral("'abc' is not a valid integer value")});
        QCOMPARE(form->ui->Memo1->toPlainText(), QStringLiteral("kept"));
    }

    void wordsTo3WithNothingTickedLeavesField3Empty() {
        form->ui->Memo1->setPlainText(QStringLiteral("old"));
        answerNextInput(QStringLiteral("10"));
        selection->Button4Click();
        QCOMPARE(form->ui->Memo1->toPlainText(), QString());
    }

    void readsAWordListAndOffersItsNameAgain() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("woerter.txt"));
        // Windows-1252 with mixed line ends and one line too long for the store.
        QVERIFY(writeFile(path, "Kopf\r\n\xDC"
                                "bung\rtea\n" +
                                    QByteArray(10000, 'x') + "\r\nend\r\n"));
        QString offered;
        chooseNextFile(path, &offered);
        selection->ui->Readlistofwords1->trigger();
        QCOMPARE(TestApplication::instance().errors, QStringList());
        QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("CW-Woerterbuch.txt"));
        const std::vector<std::u16string> lines = storeLines(*selection);
        QCOMPARE(lines.size(), std::size_t{7});
        QVERIFY(lines[0] == u"Kopf" && lines[1] == u"Übung" && lines[2] == u"tea");
        QCOMPARE(lines[3].size(), std::size_t{4096});
        QCOMPARE(lines[5].size(), std::size_t{10000 - 2 * 4096});
        QVERIFY(lines[6] == u"end");

        const QString utf16 = dir.filePath(QStringLiteral("utf16.txt"));
        QVERIFY(writeFile(utf16, QByteArray("\xFE\xFF\x00h\x00\xE4\x00\n\x00w", 10)));
        chooseNextFile(utf16, &offered);
        selection->Readlistofwords1Click();
        QCOMPARE(offered, path);
        QVERIFY(storeLines(*selection) == (std::vector<std::u16string>{u"hä", u"w"}));

        onNextModalDialog([](QDialog& dialog) { dialog.reject(); });
        selection->Readlistofwords1Click();
        QVERIFY(storeLines(*selection) == (std::vector<std::u16string>{u"hä", u"w"}));
    }

    void aFileThatCannotBeOpenedLeavesTheStore() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.txt"));
        const std::u16string before = memoText(*selection->ui->MemoWords);
        chooseNextFile(missing);
        selection->ui->Readlistofwords1->trigger();
        QCOMPARE(TestApplication::instance().errors.size(), 1);
        const QString error = TestApplication::instance().errors.constFirst();
        QVERIFY2(error.contains(missing) && error.contains(QStringLiteral("No such file")),
                 qPrintable(error));
        QVERIFY(memoText(*selection->ui->MemoWords) == before);
    }
};

MARLEK_TEST_MAIN(SelectionWindowTest)
#include "SelectionWindowTest.moc"
