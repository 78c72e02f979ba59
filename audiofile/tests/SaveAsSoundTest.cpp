/*
 * Drives the sound-saving dialogs as a user would, offscreen from any real input, and checks the
 * files and messages that result. The calls under test block in their own event loops, so each
 * test first arms a polling timer through whenShown and only then makes the call; the timer fires
 * inside that loop and clicks, types or cancels. Afterwards the test reads the sound back with
 * libsndfile and lists the temporary folder, which is removed with its contents when the test
 * ends.
 */
#include "audiofile/SaveAsSound.h"
#include "audiofile/SoundFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sndfile.h>

#include <functional>

namespace {

// Each char converts modulo 256, so a byte such as \xC4 arrives as symbol 196 even where char is
// signed and holds it as -60.
std::vector<std::uint8_t> symbolsOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string repeated(const std::string& word, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += word;
    return text;
}

// Gives -1 when libsndfile cannot open the file, so an unreadable file is never mistaken for an
// empty one with 0 frames.
sf_count_t framesIn(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return info.frames;
}

// Acts on the first visible top-level widget of type T once it appears (the code under test
// runs its own event loops meanwhile).
template <typename T> void whenShown(std::function<void(T*)> act) {
    // The application owns the timer, because this function returns long before the widget
    // appears. For the same reason the lambda copies act instead of referring to it.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) {
                // Stopping comes before act: act may run an event loop of its own, and a timer
                // still running would then call it a second time. deleteLater is needed because
                // this lambda, with its captured act, belongs to the timer's connection and must
                // outlive the call.
                timer->stop();
                timer->deleteLater();
                act(found);
                return;
            }
    });
    timer->start(10);
}

} // namespace

// Qt Test runs all the slots on one object, so shown_ and shownIcon_ keep an earlier test's values
// until answerNextBox's callback overwrites them.
class SaveAsSoundTest : public QObject {
    Q_OBJECT

    QString shown_; // the last message box's text
    QMessageBox::Icon shownIcon_ = QMessageBox::NoIcon;

    // Notes the next message box's text and icon, and closes it as a user does.
    void answerNextBox() {
        whenShown<QMessageBox>([this](QMessageBox* box) {
            // Icon and text are noted before the click, which ends the box's event loop and lets
            // the code under test go on.
            shownIcon_ = box->icon();
            shown_ = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    }

private Q_SLOTS:
    void writesTheTimelineWithProgress() {
        QTemporaryDir folder;
        QWidget window;
        window.show();
        const auto symbols = symbolsOf("cq de dl1abc = tnx fer call +");
        brenoxex::KeyerSettings settings;
        settings.wpm = 25;
        settings.noiseSnrDb = 12;
        const QString path = folder.filePath(QStringLiteral("practice.wav"));
        QVERIFY(audiofile::writeSoundWithProgress(&window, symbols, settings, path));
        QCOMPARE(framesIn(path),
                 static_cast<sf_count_t>(audiofile::timelineSamples(symbols, settings, 22050)));
        // Hidden files are listed too, so a leftover temporary file with a dot name would fail the
        // comparison.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("practice.wav")});
    }

    void cancellingLeavesNoFile() {
        QTemporaryDir folder;
        QWidget window;
        window.show();
        bool clicked = false;
        whenShown<QProgressDialog>([&](QProgressDialog* dialog) {
            dialog->findChild<QPushButton*>()->click();
            clicked = true;
        });
        const QString path = folder.filePath(QStringLiteral("long.mp3"));
        // 5000 words of six symbols make 30,000 symbols, meant to keep the writer busy until the
        // progress dialog is visible and its button can be clicked.
        QVERIFY(!audiofile::writeSoundWithProgress(&window, symbolsOf(repeated("paris ", 5000)),
                                                   brenoxex::KeyerSettings{}, path));
        // A false result alone could also mean a failed write; this shows that the cancel button
        // was really pressed.
        QVERIFY(clicked);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    void aFailureIsShownWithTheFileName() {
        QTemporaryDir folder;
        QWidget window;
        window.show();
        QString shown;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        // The subfolder "missing" is never created, so the file cannot be opened for writing.
        const QString path = folder.filePath(QStringLiteral("missing/practice.wav"));
        QVERIFY(!audiofile::writeSoundWithProgress(&window, symbolsOf("paris"),
                                                   brenoxex::KeyerSettings{}, path));
        QVERIFY2(shown.contains(path), qPrintable(shown));
    }

    // The file dialog's filter decides the format of a bare name. The practice text goes beside
    // the sound, as keyed, and a box says where both went.
    void asksForTheFileAndWritesTheChosenFormat() {
        QTemporaryDir folder;
        QWidget window;
        window.show();
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            // As a user picks the type: through the dialog's own list of filters.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            const int flac = types->findText(QStringLiteral("FLAC sound (*.flac)"));
            types->setCurrentIndex(flac);
            // The name has no extension, so the .flac expected below can come only from the filter
            // chosen above.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(folder.filePath(QStringLiteral("groups")));
            // accept is a protected slot of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            // Armed only now, since the box with the results appears after the file dialog has
            // closed.
            answerNextBox();
        });
        // "\rvvv * " opens groups; 0xC4 is Ä in the keyer's Latin-1 symbols.
        const auto symbols = symbolsOf("\rvvv * abcde fgh\xC4j klmno +");
        const QString written =
            audiofile::saveAsSound(&window, symbols, brenoxex::KeyerSettings{}, folder.path());
        QCOMPARE(written, folder.filePath(QStringLiteral("groups.flac")));
        QCOMPARE(framesIn(written), static_cast<sf_count_t>(audiofile::timelineSamples(
                                        symbols, brenoxex::KeyerSettings{}, 22050)));
        const QString textPath = folder.filePath(QStringLiteral("groups.txt"));
        QFile text(textPath);
        // Opened without the Text flag, so line ends reach the comparison untranslated.
        QVERIFY(text.open(QIODevice::ReadOnly));
        // The symbol \r is written as \r\n, and the single byte C4 as the two UTF-8 bytes C3 84.
        QCOMPARE(text.readAll(), QByteArray("\r\nvvv * abcde fgh\xC3\x84j klmno +"));
        QCOMPARE(shownIcon_, QMessageBox::Information);
        QVERIFY2(shown_.contains(written) && shown_.contains(textPath), qPrintable(shown_));
    }

    // A practice text that cannot be written is named in a warning; the sound file stays.
    void aPracticeTextThatCannotBeWrittenIsNamed() {
        QTemporaryDir folder;
        // A folder already holding the text file's name makes that file impossible to open for
        // writing, while groups.wav stays free.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("groups.txt")));
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(folder.filePath(QStringLiteral("groups.wav")));
            QMetaObject::invokeMethod(dialog, "accept");
            answerNextBox();
        });
        const QString written = audiofile::saveAsSound(nullptr, symbolsOf("paris"),
                                                       brenoxex::KeyerSettings{}, folder.path());
        QCOMPARE(written, folder.filePath(QStringLiteral("groups.wav")));
        QVERIFY(framesIn(written) > 0);
        QCOMPARE(shownIcon_, QMessageBox::Warning);
        QVERIFY2(shown_.contains(folder.filePath(QStringLiteral("groups.txt"))),
                 qPrintable(shown_));
    }

    void cancellingTheFileDialogWritesNothing() {
        QTemporaryDir folder;
        whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        QVERIFY(audiofile::saveAsSound(nullptr, symbolsOf("paris"), brenoxex::KeyerSettings{},
                                       folder.path())
                    .isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
};

// Creates the QApplication that the widgets and whenShown's qApp need, then runs the slots.
QTEST_MAIN(SaveAsSoundTest)
#include "SaveAsSoundTest.moc"
