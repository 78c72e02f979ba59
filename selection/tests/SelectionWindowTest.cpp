/*
 * Drives the selection window and the main window through their own controls, actions and dialogs,
 * and checks what lands in the list, the fields and the word store. The fixture builds both
 * windows afresh for each test and connects them as peers. A modal dialog blocks the call that
 * opens it, so a test registers its answer first, through the helpers ahead of the fixture, and
 * then triggers the action; the answer runs while the dialog is open. When the trigger returns,
 * the load or the draw has ended, and the store, the fields and the collected errors can be
 * compared.
 */
#include "selection/SelectionWindow.h"
#include "app/MainWindow.h"
#include "app/tests/support/MainWindowDriver.h"
#include "keyer/HeldEngine.h"
#include "selection/WordList.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "ui_MainWindow.h"
#include "ui_SelectionWindow.h"
#include "widgets/DialogTitle.h"
#include "widgets/TextControls.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <sys/stat.h>

#define UI(name) FORM_CONTROL(*form, TForm1, name)
#define SEL(name) FORM_CONTROL(*selection, TFormSelection, name)

namespace {

// Runs `checks` on the dialog, then `answer` unless a check failed: a failed check closes the
// dialog, so the test reports it instead of waiting for ever.
void checkThenAnswer(QDialog& dialog, const std::function<void()>& checks,
                     const std::function<void()>& answer) {
    checks();
    // A failed QVERIFY or QCOMPARE returns from the `checks` lambda alone, so control comes back
    // here either way and the recorded failure has to be asked for. A failure from earlier in the
    // same test counts too and also rejects the dialog.
    if (QTest::currentTestFailed())
        dialog.reject();
    else
        answer();
}

// Has to be called before the action that opens the input dialog, since that action does not
// return until the dialog is closed. The answer is copied into the outer lambda because this
// function has returned by the time the dialog appears; the two inner lambdas may hold references,
// as both run within checkThenAnswer.
void answerNextInput(const QString& answer) {
    onNextModalDialog([answer](QDialog& dialog) {
        auto& input = dynamic_cast<QInputDialog&>(dialog);
        checkThenAnswer(
            dialog,
            [&] {
                QCOMPARE(input.windowTitle(), QStringLiteral("Input count of words"));
                QCOMPARE(input.labelText(), QStringLiteral("Enter"));
                QCOMPARE(input.textValue(), QStringLiteral("10"));
                // Title and label in full: the title bar's needs and the label's own width fit.
                QVERIFY2(input.width() >= titleBarWidth(input),
                         qPrintable(QString::number(input.width())));
                auto* label = input.findChild<QLabel*>();
                QVERIFY(label && label->width() >= label->sizeHint().width());
            },
            [&] {
                input.setTextValue(answer);
                input.accept();
            });
    });
}

// The folders a file dialog's list has finished reading since `watch` was called.
class ListedFolders : public QObject {
public:
    // Has to run before the dialog starts reading, because a folder read earlier would not be
    // reported to a late listener; init() therefore calls it as soon as the window exists. With
    // `this` as context object the connection ends when the ListedFolders is destroyed, so the
    // lambda cannot touch a dead set.
    void watch(QFileDialog& dialog) {
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        connect(model, &QFileSystemModel::directoryLoaded, this,
                [this](const QString& folder) { listed_.insert(QDir(folder).absolutePath()); });
    }
    bool contains(const QDir& folder) const { return listed_.contains(folder.absolutePath()); }

private:
    // Grows over a whole test and is not emptied between dialogs: when a second dialog opens on
    // the same folder, contains() is true at once.
    QSet<QString> listed_;
};

// Types `path` into the next file dialog and opens it. The dialog reads its folder in the
// background and, once read, marks the file it offered in its list; a name typed before that would
// be opened together with the offered file, so the typing waits until the folder is read.
void chooseNextFile(const QString& path, const ListedFolders& listed, QString* offered = nullptr) {
    // `listed` and `offered` are held by reference and pointer until the dialog has been answered,
    // so both must outlive the action that opens it; `path` is copied.
    onNextModalDialog([path, &listed, offered](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        checkThenAnswer(
            dialog,
            [&] {
                QVERIFY2(QTest::qWaitFor([&] { return listed.contains(files.directory()); }),
                         qPrintable(files.directory().path()));
                // Read before the typing, which replaces the selection. value(0) yields an empty
                // string when the dialog offers nothing.
                if (offered)
                    *offered = files.selectedFiles().value(0);
                // Typed into the name field, as a user gives a full path.
                auto* name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(path);
                // Exactly one file may be selected; an offered file still marked in the list would
                // show up here as a second entry.
                QCOMPARE(files.selectedFiles(), QStringList{path});
            },
            [&] { dialog.accept(); }); // the dialog's own accept, as its "Open" button runs it
    });
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A long word list: "wort0", "wort1", … one a line.
QByteArray numberedWords(int count) {
    QByteArray lines;
    for (int line = 0; line < count; ++line)
        lines += "wort" + QByteArray::number(line) + "\n";
    return lines;
}

std::vector<std::u16string> storeLines(const TFormSelection& window) {
    const std::u16string text = memoText(*FORM_CONTROL(window, TFormSelection, MemoWords));
    // splitStoreLines yields views into `text`, which dies with this function, so the lines are
    // copied into strings of their own.
    std::vector<std::u16string> lines;
    for (std::u16string_view line : selection::splitStoreLines(text))
        lines.emplace_back(line);
    return lines;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after, and once per
// row where a slot of the same name ending in _data supplies rows. The helpers stand under plain
// `private` so that they are not run as tests. As the class carries Q_OBJECT in a source file, its
// .moc is included at the end.
class SelectionWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TFormSelection> selection;
    std::unique_ptr<ListedFolders> listed;

    QListWidget& list() { return *SEL(CheckListBox1); }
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
    // Adds ticks and takes none away, so items outside `characters` keep their state. An item
    // counts as named when its text occurs in the string: for "ace" the rows a, c and e.
    void tick(const QString& characters) {
        for (int row = 0; row < list().count(); ++row)
            if (characters.contains(list().item(row)->text()))
                list().item(row)->setCheckState(Qt::Checked);
    }
    // Emits the signal itself rather than sending a mouse event, so the field need not be on
    // screen; the main window can stay hidden in tests that do not depend on its place.
    void rightClick(QLineEdit* field) { Q_EMIT field->customContextMenuRequested(QPoint(1, 1)); }
    void showSelection() {
        rightClick(UI(EditSym));
        QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
    }

private Q_SLOTS:
    void init() {
        brenoxex::holdKeying();
        // The application object outlives the single test, so errors kept from an earlier one
        // would upset the checks for an empty list or for exactly one entry.
        TestApplication::instance().errors.clear();
        form = std::make_unique<TForm1>(std::make_unique<SilentVolume>());
        // The window takes the form by reference, so the form has to exist first and outlive it;
        // cleanup() therefore goes the other way round.
        selection = std::make_unique<TFormSelection>(*form);
        form->connectPeers({selection.get()});
        listed = std::make_unique<ListedFolders>();
        listed->watch(*selection->OpenDialog1());
    }
    void cleanup() {
        listed.reset();
        selection.reset();
        form.reset();
    }

    void rightClickShowsTheFieldsCharactersAtTheMinimumHeight() {
        UI(EditSym)->setText(QStringLiteral("elv0"));
        showSelection();
        QCOMPARE(itemTexts(), QStringLiteral("elv0"));
        QCOMPARE(checkedCount(), 0);
        // Four items need less than the minimum, so the height is the floor of 195. QTRY_COMPARE
        // keeps polling because a resize may reach the frame geometry only through the event loop.
        QTRY_COMPARE(selection->frameGeometry().height(), 195);
        QVERIFY(selection->frameGeometry().width() >= 204);

        UI(EditSym2)->setText(QStringLiteral("68,-@"));
        rightClick(UI(EditSym2));
        QCOMPARE(itemTexts(), QStringLiteral("68,-@"));
    }

    void setAllGrowsTheWindowAndTheWordStore() {
        showSelection();
        QTRY_COMPARE(selection->frameGeometry().height(), 195);
        const int storeHeight = SEL(MemoWords)->height();
        SEL(All1)->trigger();
        QCOMPARE(list().count(), 47);
        QCOMPARE(list().visualItemRect(list().item(0)).height(), TFormSelection::kItemHeight);
        // The outer height is 104 plus 13 for each row: 47 rows give 611 + 104 = 715, and the ten
        // digits below give 130 + 104 = 234.
        QTRY_COMPARE(selection->frameGeometry().height(), 715);
        QTRY_COMPARE(SEL(MemoWords)->height(), storeHeight + 715 - 195);
        SEL(Number1)->trigger();
        QCOMPARE(itemTexts(), QStringLiteral("0123456789"));
        QTRY_COMPARE(selection->frameGeometry().height(), 234);
    }

    void selectAndDeselectByClass() {
        // The list holds 26 letters, 10 digits and 11 special characters, 47 in all. Selecting a
        // class adds ticks and deselecting one removes them, without touching the other classes.
        SEL(All1)->trigger();
        SEL(Special2)->trigger();
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral(".,-=?/()@\"'"));
        SEL(Numbers1)->trigger();
        // The digits were ticked after the special characters yet come first: selectedSet()
        // follows the order of the list, not that of the ticks.
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral("0123456789.,-=?/()@\"'"));
        SEL(Special3)->trigger();
        SEL(Characters1)->trigger();
        QCOMPARE(toQString(selection->selectedSet()),
                 QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
        SEL(Numbers2)->trigger();
        SEL(Characters2)->trigger();
        QCOMPARE(checkedCount(), 0);
        SEL(All2)->trigger();
        QCOMPARE(checkedCount(), 47);
        SEL(All3)->trigger();
        QCOMPARE(checkedCount(), 0);

        // What is neither a to z nor a digit counts as special, so of a, B, 5 and Ü the capital
        // and the umlaut are ticked.
        UI(EditSym)->setText(QStringLiteral("aB5Ü"));
        SEL(N11)->trigger();
        SEL(Special2)->trigger();
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral("BÜ"));
    }

    void transfersTheTickedSet() {
        UI(EditSym2)->setText(QStringLiteral("abcde"));
        SEL(N21)->trigger();
        tick(QStringLiteral("ace"));
        QTest::mouseClick(SEL(Button1), Qt::LeftButton);
        QTest::mouseClick(SEL(Button2), Qt::LeftButton);
        QTest::mouseClick(SEL(Button3), Qt::LeftButton);
        QCOMPARE(UI(EditSym)->text(), QStringLiteral("ace"));
        QCOMPARE(UI(EditSym2)->text(), QStringLiteral("ace"));
        QCOMPARE(UI(Memo1)->toPlainText(), QStringLiteral("ace"));
        // An empty set is carried over too and clears the third field rather than leaving its old
        // text.
        SEL(All3)->trigger();
        QTest::mouseClick(SEL(Button3), Qt::LeftButton);
        QCOMPARE(UI(Memo1)->toPlainText(), QString());
    }

    void rightClickOpensBesideTheField() {
        form->move(40, 60);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QLineEdit* field = UI(EditSym2);
        rightClick(field);
        QVERIFY(QTest::qWaitForWindowExposed(selection.get()));
        const QRect anchor(field->mapToGlobal(QPoint(0, 0)), field->size());
        // A move may take effect late, hence the polling here. Once the window stands to the right
        // of the field, the two checks below ask that it also overlaps the field's height.
        QTRY_VERIFY(selection->frameGeometry().left() > anchor.right());
        QVERIFY(selection->frameGeometry().top() <= anchor.bottom());
        QVERIFY(selection->frameGeometry().bottom() >= anchor.top());
        // Moved away by the user, it stays there for the next right-click while open.
        selection->move(500, 400);
        QTRY_COMPARE(selection->pos(), QPoint(500, 400));
        rightClick(UI(EditSym));
        QCOMPARE(selection->pos(), QPoint(500, 400));
    }

    void closingHidesAndKeepsTheTicks() {
        UI(EditSym)->setText(QStringLiteral("abc"));
        showSelection();
        tick(QStringLiteral("b"));
        SEL(Close1)->trigger();
        QVERIFY(!selection->isVisible());
        QCOMPARE(toQString(selection->selectedSet()), QStringLiteral("b"));
        UI(EditSym)->setText(QStringLiteral("xyz"));
        rightClick(UI(EditSym));
        QVERIFY(selection->isVisible());
        QCOMPARE(itemTexts(), QStringLiteral("xyz"));
    }

    void neverShrinksBelowItsMinimum() {
        showSelection();
        selection->resize(20, 20);
        QTRY_COMPARE(selection->frameGeometry().height(), 195);
        QTRY_COMPARE(selection->frameGeometry().width(), 204);
        selection->resize(400, 500);
        // resize() sets the size without the frame, so 500 comes out as 504: the frame adds four
        // pixels here. The limits of 195 and 204 above are outer sizes, frame included.
        QTRY_COMPARE(selection->frameGeometry().height(), 504);
    }

    void statusBarShowsNoText() {
        showSelection();
        QStatusTipEvent tip(QStringLiteral("Click for selection"));
        QApplication::sendEvent(SEL(CheckListBox1), &tip);
        QCOMPARE(SEL(StatusBar1)->currentMessage(), QString());
    }

    void wordsTo3FillsField3WithWordsOfTheTickedCharacters() {
        // TITLE stands on the first line, which is never drawn. Of the rest, tea and eat consist
        // of ticked characters, while cat needs a c; EAT comes out in lower case.
        setMemoText(*SEL(MemoWords), u"TITLE\r\ntea\r\nEAT\r\ncat\r\n");
        UI(EditSym)->setText(QStringLiteral("aetx"));
        SEL(N11)->trigger();
        tick(QStringLiteral("aet"));
        turnDelimiterOn(*form, QStringLiteral("="));
        answerNextInput(QStringLiteral("3"));
        QTest::mouseClick(SEL(Button4), Qt::LeftButton);
        static const QRegularExpression threeWords(
            QStringLiteral("^(tea|eat) = (tea|eat) = (tea|eat)$"));
        QVERIFY2(threeWords.match(UI(Memo1)->toPlainText()).hasMatch(),
                 qPrintable(UI(Memo1)->toPlainText()));

        // With the delimiter off, words are parted by a single space, so a split at spaces counts
        // them. Minus 5 compared as an unsigned number is huge, and the draw stops at its cap of
        // 1000.
        UI(Delimiter1)->setChecked(false);
        answerNextInput(QStringLiteral("-5"));
        selection->Button4Click();
        QCOMPARE(UI(Memo1)->toPlainText().split(u' ').size(), 1000);

        // The exact answer 0 would end the command; 00 gets past that, is read as zero and still
        // gives one word.
        answerNextInput(QStringLiteral("00"));
        selection->Button4Click();
        QVERIFY(QStringList({"tea", "eat"}).contains(UI(Memo1)->toPlainText()));
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void wordsTo3StopsOnCancelZeroAndBadCounts() {
        UI(Memo1)->setPlainText(QStringLiteral("kept"));
        SEL(All1)->trigger();
        SEL(All2)->trigger();
        // Cancelling and the answer 0 both leave quietly, with field 3 untouched and no error
        // added to the list compared below.
        onNextModalDialog([](QDialog& dialog) { dialog.reject(); });
        selection->Button4Click();
        answerNextInput(QStringLiteral("0"));
        selection->Button4Click();
        QCOMPARE(UI(Memo1)->toPlainText(), QStringLiteral("kept"));
        answerNextInput(QStringLiteral("abc"));
        QTest::mouseClick(SEL(Button4), Qt::LeftButton);
        answerNextInput(QStringLiteral("Zähler"));
        QTest::mouseClick(SEL(Button4), Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors,
                 (QStringList{QStringLiteral("'abc' is not a valid integer value"),
                              QStringLiteral("'Zähler' is not a valid integer value")}));
        QCOMPARE(UI(Memo1)->toPlainText(), QStringLiteral("kept"));
    }

    void wordsTo3WithNothingTickedLeavesField3Empty() {
        UI(Memo1)->setPlainText(QStringLiteral("old"));
        // The store has no empty line, and nothing else could do without a ticked character. The
        // old text is cleared all the same, unlike after a cancel.
        answerNextInput(QStringLiteral("10"));
        selection->Button4Click();
        QCOMPARE(UI(Memo1)->toPlainText(), QString());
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
        chooseNextFile(path, *listed, &offered);
        SEL(Readlistofwords1)->trigger();
        QCOMPARE(TestApplication::instance().errors, QStringList());
        QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("CW-Woerterbuch.txt"));
        const std::vector<std::u16string> lines = storeLines(*selection);
        // Kopf, Übung and tea are three lines, the 10000 characters become 4096, 4096 and 1808,
        // and end is the seventh.
        QCOMPARE(lines.size(), std::size_t{7});
        QVERIFY(lines[0] == u"Kopf" && lines[1] == u"Übung" && lines[2] == u"tea");
        QCOMPARE(lines[3].size(), std::size_t{4096});
        QCOMPARE(lines[5].size(), std::size_t{10000 - 2 * 4096});
        QVERIFY(lines[6] == u"end");

        const QString utf16 = dir.filePath(QStringLiteral("utf16.txt"));
        // The length of 10 is given because the text holds zero bytes, at which a length measured
        // from the literal would stop. The big-endian mark is followed by h, ä, a line feed and w,
        // two bytes each.
        QVERIFY(writeFile(utf16, QByteArray("\xFE\xFF\x00h\x00\xE4\x00\n\x00w", 10)));
        chooseNextFile(utf16, *listed, &offered);
        selection->Readlistofwords1Click();
        QCOMPARE(offered, path);
        QVERIFY(storeLines(*selection) == (std::vector<std::u16string>{u"hä", u"w"}));

        onNextModalDialog([](QDialog& dialog) { dialog.reject(); });
        selection->Readlistofwords1Click();
        QVERIFY(storeLines(*selection) == (std::vector<std::u16string>{u"hä", u"w"}));
    }

    // The rows spell out the rule for a typed name: it is tried as it stands; failing that, a name
    // without a suffix gets .txt. So words opens words.txt when there is no words, whereas a
    // missing words.lst becomes neither words.txt nor words.lst.txt.
    void aTypedNameOpensAsItStandsWhenItExists_data() {
        QTest::addColumn<QStringList>("present"); // files in the folder, each holding its name
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened"); // empty: an error naming `failed`
        QTest::addColumn<QString>("failed");
        QTest::newRow("no suffix, exists") << QStringList{"american-english"} << "american-english"
                                           << "american-english"
                                           << "";
        QTest::newRow("both exist") << QStringList{"words", "words.txt"} << "words"
                                    << "words"
                                    << "";
        QTest::newRow("only with suffix") << QStringList{"words.txt"} << "words"
                                          << "words.txt"
                                          << "";
        QTest::newRow("other suffix") << QStringList{"words.lst"} << "words.lst"
                                      << "words.lst"
                                      << "";
        QTest::newRow("neither") << QStringList{} << "words"
                                 << ""
                                 << "words.txt";
        QTest::newRow("dotted, missing") << QStringList{"words.txt"} << "words.lst"
                                         << ""
                                         << "words.lst";
    }
    void aTypedNameOpensAsItStandsWhenItExists() {
        QFETCH(QStringList, present);
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QFETCH(QString, failed);
        QTemporaryDir dir;
        for (const QString& name : present)
            QVERIFY(writeFile(dir.filePath(name), name.toUtf8() + "\nline\n"));
        const std::u16string before = memoText(*SEL(MemoWords));
        chooseNextFile(dir.filePath(typed), *listed);
        SEL(Readlistofwords1)->trigger();
        if (opened.isEmpty()) {
            QCOMPARE(TestApplication::instance().errors.size(), 1);
            const QString error = TestApplication::instance().errors.constFirst();
            // The quote after the path pins down where the name ends: an error about words.lst.txt
            // would contain words.lst, but not followed by the quote.
            QVERIFY2(error.contains(dir.filePath(failed) + u'"'), qPrintable(error));
            QVERIFY(memoText(*SEL(MemoWords)) == before);
        } else {
            QCOMPARE(TestApplication::instance().errors, QStringList());
            QVERIFY(storeLines(*selection) ==
                    (std::vector<std::u16string>{opened.toStdU16String(), u"line"}));
        }
    }

    // Some of these kinds would stall a reader that simply opened the path: a FIFO without a
    // writer blocks on opening, and /dev/zero never ends. The refusal therefore has to come from
    // what the path is, not from its bytes.
    void refusesWhatIsNoWordList_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("device") << "device"
                                << "not a regular file";
        QTest::newRow("link to a device") << "link"
                                          << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "not a regular file";
        QTest::newRow("over 64 MB") << "large"
                                    << "larger than the limit of 64 MB";
    }
    void refusesWhatIsNoWordList() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("words.txt"));
        if (kind == u"fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"device") {
            path = QStringLiteral("/dev/zero");
        } else if (kind == u"link") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("words.txt")));
        } else {
            QFile large(path); // sparse: no disk is used
            // One byte over the limit: 64 * 1024 * 1024 is 67108864, and the file has 67108865.
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(64 * 1024 * 1024 + 1));
        }
        const std::u16string before = memoText(*SEL(MemoWords));
        // The first call checks the type of the exception, the second its text, which the macro
        // gives no access to. Called directly, loadWordList throws to its caller; through the menu
        // action a failure lands in the application's error list.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, selection->loadWordList(path));
        try {
            selection->loadWordList(path);
        } catch (const std::runtime_error& error) {
            const QString text = QString::fromStdString(error.what());
            QVERIFY2(text.contains(u'"' + path + u'"') && text.contains(reason), qPrintable(text));
        }
        QVERIFY(memoText(*SEL(MemoWords)) == before);
    }

    void cancellingALoadLeavesTheStore_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape") << true;
    }
    void cancellingALoadLeavesTheStore() {
        QFETCH(bool, byEscape);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        QVERIFY(writeFile(path, numberedWords(400000)));
        const std::u16string before = memoText(*SEL(MemoWords));
        // With no delay the progress dialog appears early in the load, so that there is something
        // to cancel.
        selection->setLoadProgressDelay(0);
        bool cancelled = false;
        onNextModalDialog([&cancelled, byEscape](QDialog& dialog) {
            auto* progress = qobject_cast<QProgressDialog*>(&dialog);
            QVERIFY(progress);
            QCOMPARE(progress->windowTitle(), QStringLiteral("Read words from file"));
            if (byEscape) {
                QTest::keyClick(progress, Qt::Key_Escape);
            } else {
                auto* button = progress->findChild<QPushButton*>();
                QVERIFY(button && button->text() == QStringLiteral("Cancel"));
                QTest::mouseClick(button, Qt::LeftButton);
            }
            // Set last, so a check that fails and returns early leaves it false; it also proves
            // that the dialog appeared at all.
            cancelled = true;
        });
        selection->loadWordList(path);
        QVERIFY(cancelled);
        QVERIFY(memoText(*SEL(MemoWords)) == before);
        QVERIFY(SEL(MemoWords)->document()->isUndoRedoEnabled());

        selection->setLoadProgressDelay(400);
        selection->loadWordList(path); // uncancelled, the whole list arrives
        const std::vector<std::u16string> loaded = storeLines(*selection);
        QCOMPARE(loaded.size(), 400000u);
        QVERIFY(loaded.front() == u"wort0" && loaded.back() == u"wort399999");
    }

    // A second list chosen while a long one loads, before the load's progress shows and while the
    // menu still answers: the store holds the last list confirmed, the first when the second
    // choice is cancelled.
    void aListChosenDuringALoadIsTheOneKept_data() {
        QTest::addColumn<bool>("confirmSecond");
        QTest::newRow("second confirmed") << true;
        QTest::newRow("second cancelled") << false;
    }
    void aListChosenDuringALoadIsTheOneKept() {
        QFETCH(bool, confirmSecond);
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("long.txt"));
        QVERIFY(writeFile(first, numberedWords(400000)));
        const QString second = dir.filePath(QStringLiteral("short.txt"));
        QVERIFY(writeFile(second, "kurz\nliste\n"));

        // The second choice is made as soon as the first load is under way.
        QTimer loadWatch;
        loadWatch.setInterval(1);
        // Starts as true so that the check at the end fails if the timer's handler never gets as
        // far as the second choice.
        bool progressShownAtSecondChoice = true;
        connect(&loadWatch, &QTimer::timeout, this, [&] {
            // The progress dialog is a child of the window while the load runs, even when still
            // hidden, so its presence shows that the load is under way. Earlier ticks, such as
            // those during the first file dialog, find none and leave.
            const auto* progress = selection->findChild<QProgressDialog*>();
            if (!progress)
                return;
            // Stopped before the second dialog opens: that dialog runs its own event loop, in
            // which further ticks would start yet another choice.
            loadWatch.stop();
            progressShownAtSecondChoice = progress->isVisible();
            if (confirmSecond)
                chooseNextFile(second, *listed);
            else
                onNextModalDialog([](QDialog& dialog) { dialog.reject(); });
            // Runs nested inside the first load, from the events that load lets through.
            // Confirmed, the second list is the one that remains; cancelled, the first load
            // carries on to its last line.
            SEL(Readlistofwords1)->trigger();
        });
        // The timer has to run before the trigger below, which returns only when the load has
        // ended. The handler's references to locals hold for the same reason: it does its work
        // within that trigger.
        loadWatch.start();
        chooseNextFile(first, *listed);
        SEL(Readlistofwords1)->trigger();

        QVERIFY(!loadWatch.isActive());
        QVERIFY(!progressShownAtSecondChoice);
        QCOMPARE(TestApplication::instance().errors, QStringList());
        const std::vector<std::u16string> lines = storeLines(*selection);
        if (confirmSecond) {
            QVERIFY(lines == (std::vector<std::u16string>{u"kurz", u"liste"}));
        } else {
            QCOMPARE(lines.size(), 400000u);
            QVERIFY(lines.front() == u"wort0" && lines.back() == u"wort399999");
        }
    }

    void aFileThatCannotBeOpenedLeavesTheStore() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.txt"));
        const std::u16string before = memoText(*SEL(MemoWords));
        chooseNextFile(missing, *listed);
        SEL(Readlistofwords1)->trigger();
        QCOMPARE(TestApplication::instance().errors.size(), 1);
        const QString error = TestApplication::instance().errors.constFirst();
        QVERIFY2(error.contains(missing) && error.contains(QStringLiteral("No such file")),
                 qPrintable(error));
        QVERIFY(memoText(*SEL(MemoWords)) == before);
    }
};

MARLEK_TEST_MAIN(SelectionWindowTest)
#include "SelectionWindowTest.moc"
