// A key on a serial port's lines keys through the sending window: a socat pty whose modem lines
// the preloaded shim gives, driven as a key's contacts drive them.
#include "sending/SendingWindow.h"
#include "tests/support/TestApplication.h"
#include "tests/support/modemshim/ModemShim.h"
#include "widgets/ProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cerrno>
#include <mutex>

class SendingSerialTest : public QObject {
    Q_OBJECT
private:
    // One folder serves every test in the run, so each ModemShim made in init puts its links and
    // state file at the same paths.
    QTemporaryDir folder;
    std::unique_ptr<ModemShim> shim;
    std::unique_ptr<TSendingWindow> window;
    mutable std::mutex toldMutex;
    std::vector<int> toldLines; // what the keyer was told, from any thread

    std::vector<int> told() const {
        const std::lock_guard lock(toldMutex);
        return toldLines;
    }
    // Gives -1 while nothing has been told, so a wait for 0 can't pass before the keyer has heard
    // anything.
    int last() const {
        const std::lock_guard lock(toldMutex);
        return toldLines.empty() ? -1 : toldLines.back();
    }
    template <class Control> Control* control(const char* name) {
        return formControl<Control>(*window, name);
    }
    void open() {
        window = std::make_unique<TSendingWindow>(nullptr, [this](int lines) {
            const std::lock_guard lock(toldMutex);
            toldLines.push_back(lines);
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The key's thread waits for the lines to move.
    bool keyWaits() {
        // waitFor only sleeps between tries, so the condition itself runs the event loop;
        // otherwise the window could not react while the test waits.
        return ModemShim::waitFor([&] {
            QCoreApplication::processEvents();
            return shim->waiters() == 1;
        });
    }
    // Setting the text from code counts as no user edit in Qt, so the Return key is what commits
    // the device name to the window.
    void chooseSerialPort() {
        control<QComboBox>("SendKeySource")->setCurrentIndex(1);
        QLineEdit* device = control<QComboBox>("SendDevice")->lineEdit();
        device->setText(QString::fromStdString(shim->device()));
        QTest::keyClick(device, Qt::Key_Return);
    }

private Q_SLOTS:
    void init() {
        QVERIFY2(ModemShim::preloaded(), "run with the modem-line shim in LD_PRELOAD");
        shim = std::make_unique<ModemShim>(folder.path().toStdString());
        QVERIFY2(shim->start(), shim->whyNot().c_str());
        // Cleared before the window is built, so that it starts from its defaults and not from the
        // port or swap an earlier test left behind.
        if (auto settings = programSettings())
            settings->clear();
        open();
    }
    void cleanup() {
        // The window goes before the shim, whose destructor changes the environment and ends
        // socat. The list is cleared last, so reports made while closing don't reach the next
        // test.
        window.reset();
        shim.reset();
        toldLines.clear();
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void theLinesKeyAndAreRemembered() {
        QCOMPARE(control<QComboBox>("SendKeySource")->itemText(1), QStringLiteral("Serial port"));
        chooseSerialPort();
        // A wait on the lines wakes only for changes made after it began, so the test changes a
        // line once the key's thread waits.
        QVERIFY(keyWaits());
        QVERIFY(shim->dtr() && shim->rts()); // the contacts' supply
        // CTS is bit 1 and DSR bit 2 of the told lines: closing CTS gives 1, adding DSR 3, opening
        // CTS leaves 2, and opening DSR 0.
        shim->setInput(TIOCM_CTS, true);
        QTRY_COMPARE(last(), 1);
        shim->setInput(TIOCM_DSR, true);
        QTRY_COMPARE(last(), 3);
        shim->setInput(TIOCM_CTS, false);
        QTRY_COMPARE(last(), 2);
        shim->setInput(TIOCM_DSR, false);
        // Compares the whole history and not just the last value, so a repeated or spurious report
        // fails the test too.
        QTRY_COMPARE(told(), (std::vector{1, 3, 2, 0}));

        // Swapped, the dit contact keys the dah paddle.
        QTest::mouseClick(control<QCheckBox>("SendSwap"), Qt::LeftButton);
        QVERIFY(keyWaits());
        shim->setInput(TIOCM_CTS, true);
        QTRY_COMPARE(last(), 2);
        // Esc ends the tone while the contact is still closed.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // Compared without retrying: the 0 must have been told by the time the key click returns.
        QCOMPARE(last(), 0);
        // Opened again so that the next window finds both contacts open.
        shim->setInput(TIOCM_CTS, false);

        // The next run reads the same port again as soon as the window shows.
        window.reset();
        // Once the old window's wait has ended, the single waiter that keyWaits looks for below
        // can only be the new window's.
        QVERIFY(ModemShim::waitFor([&] { return shim->waiters() == 0; }));
        open();
        QCOMPARE(control<QComboBox>("SendKeySource")->currentIndex(), 1);
        QCOMPARE(control<QComboBox>("SendDevice")->currentText(),
                 QString::fromStdString(shim->device()));
        QVERIFY(control<QCheckBox>("SendSwap")->isChecked());
        QVERIFY(keyWaits());
    }

    void aPortThatVanishesEndsTheToneAndSaysSo() {
        chooseSerialPort();
        QVERIFY(keyWaits());
        shim->setInput(TIOCM_CTS, true);
        QTRY_COMPARE(last(), 1);
        // The error also ends the wait under way, so the key's thread learns of it without any
        // line moving.
        shim->unplug(EIO);
        // CTS is still closed here, so this 0 comes from the failure and not from a contact
        // opening.
        QTRY_COMPARE(last(), 0);
        QTRY_VERIFY(control<QLabel>("SendStatus")
                        ->text()
                        .contains(QStringLiteral("The sidetone is ended.")));
        QVERIFY2(
            control<QLabel>("SendStatus")->text().contains(QString::fromStdString(shim->device())),
            qPrintable(control<QLabel>("SendStatus")->text()));
    }

    void aPortThatCannotBeOpenedIsNamed() {
        control<QComboBox>("SendKeySource")->setCurrentIndex(1);
        QLineEdit* device = control<QComboBox>("SendDevice")->lineEdit();
        // Nothing creates this file in the folder, so opening it fails. The status is read
        // straight after Return, without a retry, so the failure must be shown by then.
        device->setText(folder.filePath(QStringLiteral("missing")));
        QTest::keyClick(device, Qt::Key_Return);
        QVERIFY2(control<QLabel>("SendStatus")->text().contains(QStringLiteral("missing")),
                 qPrintable(control<QLabel>("SendStatus")->text()));
    }
};

MARLEK_TEST_MAIN(SendingSerialTest)
#include "SendingSerialTest.moc"
