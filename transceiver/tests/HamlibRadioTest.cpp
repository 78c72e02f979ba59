// Radios reached through Hamlib, in the program's own wiring: Hamlib's dummy radio behind
// rigctld as "Hamlib NET rigctl", and a fake Kenwood TS-2000 on a pty driven by Hamlib's real
// Kenwood driver.
#include "app/MarlekApplication.h"
#include "app/MarlekWindows.h"
#include "app/TerminationSignals.h"
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/SoundEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "transceiver/HamlibModels.h"
#include "transceiver/RigLink.h"
#include "transceiver/tests/support/RigPeers.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_MainWindow.h"
#include "ui_RadioDialog.h"
#include "ui_TransceiverWindow.h"
#include "widgets/ProgramSettings.h"

#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

// Expands to the `window` of the scope it is used in, so it works only inside the fixture and only
// once openWindows() has set that pointer. Code outside the class calls FORM_CONTROL with its own
// window.
#define TCV(name) FORM_CONTROL(*window, TTransceiverWindow, name)

namespace {

// Upper bound for the QTRY waits. A wait ends as soon as its condition holds, so the 20 seconds
// are spent in full only when a test fails.
constexpr int kLimitMs = 20000;

// For the child program only: it gets a SoundEngine, put in place before _BrenoxExchangeInit()
// runs. The tests in this process call brenoxex::holdKeying() instead, which keeps text back until
// drainTransmit() takes it.
void keySilently() {
    brenoxex::Exchange::instance().useEngine(
        std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{false, nullptr}));
    _BrenoxExchangeInit(1);
}

// Sets both boxes as a program does, not as a user does: setCurrentIndex() does not emit
// activated(), so a test that needs that signal has to emit it itself. The model must match a
// row's text exactly but for case, since findText() gives -1 otherwise and the box is left with no
// choice.
void chooseRadio(TTransceiverWindow& radio, const QString& model, const QString& port) {
    QComboBox* box = FORM_CONTROL(radio, TTransceiverWindow, ComboBoxSelectTcvr);
    box->setCurrentIndex(box->findText(model));
    FORM_CONTROL(radio, TTransceiverWindow, ComComboBoxTcvr)->setEditText(port);
}

// The child of the program's-end tests: the program as main() starts it, on the radio at
// `address`, put in transmit by `start` ("TX on", or "auto send" of field 3).
int runProgram(int argc, char** argv, const QString& address, const QString& start) {
    // The parent test runs in test mode too, so both processes look up standard paths by the same
    // rules and the parent can read the log this one leaves.
    QStandardPaths::setTestModeEnabled(true);
    MarlekApplication application(argc, argv);
    MarlekWindows windows(std::make_unique<SilentVolume>(), TTransceiverWindow::PortEnumerator{});
    // By default SIGTERM and SIGHUP kill a process at once. The parent expects a normal exit with
    // status 0, so the signals have to become a close of the main window.
    closeOnTerminationSignals(windows.form1);
    windows.form1.show();
    keySilently();
    _BrenoxSetKeyerValue("wpm", 20);
    // A zero timer fires once exec() is running, so connecting and sending happen inside the event
    // loop. The references it captures stay valid because this function does not return before
    // exec() does.
    QTimer::singleShot(0, [&] {
        TTransceiverWindow& radio = windows.transceiverWindow;
        chooseRadio(radio, QStringLiteral("Hamlib NET rigctl"), address);
        radio.ButtonConnectClick();
        if (start == QLatin1String("TX on")) {
            radio.ButtonSwitchTxOnClick();
            return;
        }
        // Keeps the transmission going long enough for the parent to interrupt it: by the usual
        // measure PARIS with its word gap is 50 dots, a dot at 20 wpm is 1200 / 20 = 60 ms, so two
        // words take about 6 seconds.
        FORM_CONTROL(windows.form1, TForm1, Memo1)->setPlainText(QStringLiteral("paris paris"));
        windows.form1.ButtonStart3Click();
    });
    return application.exec();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test and each data row, on this one object.
// A test with the dummy radio calls startDaemon() and openWindows() before connectToDaemon(),
// which needs both the daemon's address and the window.
class HamlibRadioTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MarlekWindows> windows;
    // Points into `windows` and owns nothing: after windows.reset() it must not be used until
    // openWindows() has set it again.
    TTransceiverWindow* window = nullptr;
    std::unique_ptr<DummyRigDaemon> daemon;
    std::unique_ptr<QTemporaryDir> state;

    // The new windows are built before the assignment destroys any old ones, so a test that opens
    // them a second time resets `windows` first.
    TForm1& openWindows() {
        windows = std::make_unique<MarlekWindows>(std::make_unique<SilentVolume>(),
                                                  TTransceiverWindow::PortEnumerator{});
        window = &windows->transceiverWindow;
        return windows->form1;
    }
    void startDaemon() {
        // A new daemon for each test starts with transmit off and the dummy radio's own frequency,
        // which connectToDaemon() looks for in the log.
        daemon = std::make_unique<DummyRigDaemon>();
        if (!daemon->start())
            QSKIP(qPrintable(daemon->whyNot()));
    }
    QString logText() const { return TCV(MemoTcvr)->toPlainText(); }
    // Connects to the dummy radio; its frequency and mode appear in the log.
    void connectToDaemon() {
        chooseRadio(*window, QStringLiteral("Hamlib NET rigctl"), daemon->address());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        // The button changes during the click, but the radio answers later. Only the frequency
        // line in the log shows that the connection works, so the tests go on after that line.
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Disconnect"));
        QTRY_VERIFY_WITH_TIMEOUT(
            logText().contains(QStringLiteral("Hamlib NET rigctl at %1: 145.000000 MHz FM")
                                   .arg(daemon->address())),
            kLimitMs);
    }
    // Field 3 sent through the main window as the user sends it.
    void sendFreeText(const QString& text) {
        // When our own keyer sends with "auto", transmit is on by the time the click returns, so
        // callers compare ptt() at once. When the radio keys by itself the switch comes later and
        // they have to wait for it.
        FORM_CONTROL(windows->form1, TForm1, Memo1)->setPlainText(text);
        QTest::mouseClick(FORM_CONTROL(windows->form1, TForm1, ButtonStart3), Qt::LeftButton);
    }

private Q_SLOTS:
    void init() {
        // The error list belongs to the application object, which outlives each test. Many tests
        // compare the whole list or its size, so a leftover message would fail the next one.
        TestApplication::instance().errors.clear();
        state = std::make_unique<QTemporaryDir>();
        // Set before any window is built, so that later lookups find this test's directory.
        // Replacing `state` has just removed the directory of the test before.
        qputenv("XDG_STATE_HOME", state->path().toLocal8Bit());
        // Without this, the radio chosen in one test would come back in the next one that calls
        // startWhereTheLearnerAsked().
        if (auto settings = programSettings())
            settings->clear();
    }
    void cleanup() {
        // The windows go while the daemon still runs, so that closing them can still reach the
        // radio. The other way round, an open radio would be lost first.
        windows.reset();
        daemon.reset();
        // The keyer is shared by the whole process. Holding it and going back to 20 wpm undoes
        // what a test changed, such as the 25 wpm of the radio keying test.
        brenoxex::holdKeying();
        _BrenoxSetKeyerValue("wpm", 20);
    }

    // "Kenwood" first and chosen on a fresh start; Hamlib's models after it, by maker and model.
    void theTypeBoxOffersKenwoodThenHamlibsModels() {
        openWindows();
        // Building the windows does not restore the saved choice; this call does. With the
        // settings cleared by init() it has to leave "Kenwood" chosen.
        windows->startWhereTheLearnerAsked();
        QComboBox& box = *TCV(ComboBoxSelectTcvr);
        QCOMPARE(box.currentText(), QStringLiteral("Kenwood"));
        QStringList expected{QStringLiteral("Kenwood")};
        // The expected rows come from the installed Hamlib, so the test holds for other releases
        // with more or fewer models.
        for (const transceiver::HamlibModel& model : transceiver::hamlibModels())
            expected.append(QString::fromStdString(model.name()));
        QStringList offered;
        for (int row = 0; row < box.count(); ++row)
            offered.append(box.itemText(row));
        QCOMPARE(offered, expected);
        // Both lists above come from hamlibModels() and would still agree if it returned nothing,
        // so three known models are looked for by name.
        for (const char* name : {"Icom IC-7300", "Yaesu FT-991", "Hamlib NET rigctl"})
            QVERIFY2(offered.contains(QLatin1String(name)), name);
        QVERIFY(TCV(EditSwitchBeforeTX)->isEnabled());
    }

    // Connect logs the radio's frequency and mode; the Kenwood command fields are greyed while
    // a Hamlib radio is chosen and keep their texts.
    void connectLogsTheFrequencyAndModeAndGreysTheKenwoodCommands() {
        startDaemon();
        openWindows();
        connectToDaemon();
        for (QLineEdit* field : {TCV(EditSwitchBeforeTX), TCV(EditSwitchAfterTX), TCV(EditSend)})
            QVERIFY(!field->isEnabled());
        // Greying a field must not clear it: the text is still the default one although the field
        // cannot be edited.
        QCOMPARE(TCV(EditSwitchBeforeTX)->text(), QStringLiteral("TX;XT1;MD3;FL007007;"));
        QVERIFY(TCV(ButtonSwitchTxOn)->isEnabled());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        // Row 0 is "Kenwood". With no radio open the fields follow the box at once.
        TCV(ComboBoxSelectTcvr)->setCurrentIndex(0);
        QVERIFY(TCV(EditSwitchBeforeTX)->isEnabled());
        QVERIFY(TestApplication::instance().errors.isEmpty());

        // A Kenwood port open while a Hamlib radio is picked keeps its fields until it closes.
        PtyPair line;
        if (!line.start())
            QSKIP(qPrintable(line.whyNot()));
        // "Kenwood" is still chosen from above, so this connects over the program's own serial
        // link and not through Hamlib. One end of the pty pair serves as the serial port.
        TCV(ComComboBoxTcvr)->setEditText(line.programEnd());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        TCV(ComboBoxSelectTcvr)->setCurrentText(QStringLiteral("Hamlib Dummy"));
        QVERIFY(TCV(EditSend)->isEnabled());
        // Closing the port lets the fields follow the box again, which has stood on a Hamlib model
        // since before the click.
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        QVERIFY(!TCV(EditSend)->isEnabled());
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // "auto": transmit on before the keyer starts, on while it keys, off once it has been idle
    // for the hang time.
    void autoKeepsTransmitOnWhileKeyingAndSwitchesOffAfterTheHangTime() {
        startDaemon();
        // A held keyer cannot finish by itself, so the hang time cannot run out before the checks
        // that transmit is on.
        brenoxex::holdKeying();
        openWindows();
        connectToDaemon();
        sendFreeText(QStringLiteral("ab"));
        QCOMPARE(daemon->ptt(), QStringLiteral("1"));
        QVERIFY(window->backToReceivePending());
        // Taking the text leaves the keyer with nothing to send. From here it counts as idle, and
        // the switch back follows after the hang time, hence the wait below.
        QCOMPARE(drainTransmit(), QStringLiteral("ab")); // the keyer held them until now
        QTRY_COMPARE_WITH_TIMEOUT(daemon->ptt(), QStringLiteral("0"), kLimitMs);
        QVERIFY(!window->backToReceivePending());
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // Stop, and Disconnect, leave no radio in transmit: after an "auto" send or "TX on".
    void stopAndDisconnectSwitchTransmitOff_data() {
        // Two ways into transmit times two ways out give four rows, which one test body runs.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("Stop during an auto send") << "auto send"
                                                  << "Stop";
        QTest::newRow("Stop after TX on") << "TX on"
                                          << "Stop";
        QTest::newRow("Disconnect during an auto send") << "auto send"
                                                        << "Disconnect";
        QTest::newRow("Disconnect after TX on") << "TX on"
                                                << "Disconnect";
    }
    void stopAndDisconnectSwitchTransmitOff() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        startDaemon();
        brenoxex::holdKeying();
        TForm1& form = openWindows();
        connectToDaemon();
        if (start == QLatin1String("TX on")) {
            // With the box cleared, transmit comes from the button alone. The click returns before
            // the radio has switched, so this branch waits for ptt() while the other compares it
            // directly.
            TCV(CheckBoxSwitch)->setChecked(false);
            QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(daemon->ptt(), QStringLiteral("1"), kLimitMs);
        } else {
            // The held keyer never gets through "paris", so the hang time cannot be what switches
            // transmit off; it has to be Stop or Disconnect.
            sendFreeText(QStringLiteral("paris"));
            QCOMPARE(daemon->ptt(), QStringLiteral("1"));
        }
        if (end == QLatin1String("Stop"))
            form.Stop1Click();
        else
            QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(daemon->ptt(), QStringLiteral("0"), kLimitMs);
        // No switch back may stay planned once transmit is off, or it would act later on whatever
        // the user does next.
        QVERIFY(!window->backToReceivePending());
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // A radio that cannot be opened: one message naming the device and saying why; the window
    // is ready to connect again.
    void aRadioThatCannotBeOpenedSaysWhy_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no such serial device")
            << "Icom IC-7300"
            << "/dev/no-radio-here"
            << "Unable to open the radio\n/dev/no-radio-here: No such file or directory";
        // Normally nothing listens on this port of the local machine, so the connection is refused
        // at once and Hamlib reports an IO error.
        QTest::newRow("no daemon") << "Hamlib NET rigctl"
                                   << "127.0.0.1:1"
                                   << "Unable to open the radio\n127.0.0.1:1: IO error";
    }
    void aRadioThatCannotBeOpenedSaysWhy() {
        QFETCH(QString, model);
        QFETCH(QString, port);
        QFETCH(QString, expected);
        openWindows();
        chooseRadio(*window, model, port);
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        // Compares the whole list, so a second message for the same failure would fail the test as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(TestApplication::instance().errors, QStringList(expected),
                                  kLimitMs);
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        QVERIFY(!window->rigLink().isOpen());
    }

    // Hamlib's dummy radio, in the program itself: it connects and switches like a real one.
    void theDummyRadioSwitchesTransmit() {
        openWindows();
        chooseRadio(*window, QStringLiteral("Hamlib Dummy"), QString());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            logText().contains(QStringLiteral("Hamlib Dummy: 145.000000 MHz FM")), kLimitMs);
        // The dummy radio runs inside this process and there is no daemon to ask for ptt(), so the
        // link's own signal is the evidence. The spy must exist before the first click or it would
        // miss that switch.
        QSignalSpy switched(&window->rigLink(), &transceiver::RigLink::transmitSwitched);
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        // Clicked without waiting for the first switch. Both commands must still be carried out,
        // in order: on, then off.
        QTest::mouseClick(TCV(ButtonSwitchTXBack), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 2, kLimitMs);
        QCOMPARE(switched[0][0].toBool(), true);
        QCOMPARE(switched[1][0].toBool(), false);
        QVERIFY2(TestApplication::instance().errors.isEmpty(),
                 qPrintable(TestApplication::instance().errors.join('\n')));
    }

    // The daemon goes away: the radio is closed with one message naming it.
    void aDaemonThatGoesAwayClosesTheRadioWithOneMessage() {
        startDaemon();
        openWindows();
        connectToDaemon();
        daemon->stop();
        // The radio is told to transmit when its daemon has already gone. The loss shows only
        // afterwards, so the button and the message are waited for.
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(TCV(ButtonConnect)->text(), QStringLiteral("Connect"), kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(TestApplication::instance().errors.size(), 1, kLimitMs);
        const QString error = TestApplication::instance().errors[0];
        // Only the start is compared, because the reason after the address depends on how the
        // connection broke.
        QVERIFY2(error.startsWith(QStringLiteral("Radio lost\n%1: ").arg(daemon->address())),
                 qPrintable(error));
        QVERIFY(
            logText().endsWith(QStringLiteral("%1 is gone: disconnected").arg(daemon->address())));
        QVERIFY(!window->rigLink().isOpen());
        // Nothing more goes to the radio, and nothing more is said.
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors.size(), 1);
    }

    // The program ends while the radio transmits: by a signal, with "TX on" or during a send.
    void theProgramsEndSwitchesTransmitOff_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM after TX on") << "TX on" << SIGTERM;
        QTest::newRow("SIGTERM during an auto send") << "auto send" << SIGTERM;
        QTest::newRow("SIGHUP during an auto send") << "auto send" << SIGHUP;
    }
    void theProgramsEndSwitchesTransmitOff() {
        QFETCH(QString, start);
        QFETCH(int, signal);
        startDaemon();
        // Starts this same executable again. With the program's path the child has four arguments,
        // which is what main() checks before it calls runProgram() instead of the tests.
        ChildProcess program({QCoreApplication::applicationFilePath().toStdString(), "--program",
                              daemon->address().toStdString(), start.toStdString()});
        QVERIFY(program.started());
        // The signal may go out only once the radio transmits; sent earlier, it could end the
        // child with nothing to switch off.
        QTRY_COMPARE_WITH_TIMEOUT(daemon->ptt(), QStringLiteral("1"), kLimitMs);
        QCOMPARE(::kill(program.pid(), signal), 0);
        const int status = program.wait();
        // A process killed by a signal does not count as WIFEXITED, so this shows that the child
        // left its event loop and returned from main().
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QString::number(status)));
        // No waiting here: the child has ended, so transmit must be off already.
        QCOMPARE(daemon->ptt(), QStringLiteral("0"));
        QFile log(TTransceiverWindow::replyLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // ptt() alone does not tell who switched transmit off. This line shows that the program
        // did it while closing.
        QVERIFY(log.readAll().contains("\t\ttransmit off at program end\n"));
    }

    // The radio dialog hands its settings to the window; they and the radio chosen are there
    // again in the next run.
    void theRadioDialogsSettingsAreKeptBetweenRuns() {
        TForm1& form = openWindows();
        chooseRadio(*window, QStringLiteral("Icom IC-7300"), QStringLiteral("ttyUSB3"));
        // Stands in for the user's pick, since chooseRadio() changes the row without emitting
        // activated().
        Q_EMIT TCV(ComboBoxSelectTcvr)->activated(TCV(ComboBoxSelectTcvr)->currentIndex());
        QString shownRate;
        // Must be set up before the menu action is triggered, because a modal dialog holds up the
        // caller until it closes. The row's text is copied out so that it can be checked in the
        // test itself.
        onNextModalDialog([&shownRate](QDialog& dialog) {
            auto* rate = FORM_CONTROL(dialog, TRadioDialog, ComboBoxSerialRate);
            shownRate = rate->itemText(0);
            rate->setCurrentText(QStringLiteral("19200"));
            FORM_CONTROL(dialog, TRadioDialog, ComboBoxTransmitSwitch)
                ->setCurrentText(QStringLiteral("DTR"));
            FORM_CONTROL(dialog, TRadioDialog, CheckBoxRadioKeyer)->setChecked(true);
            dialog.accept();
        });
        FORM_CONTROL(form, TForm1, Radio1)->trigger();
        QCOMPARE(shownRate, QStringLiteral("model default (115200)"));
        // In order: the serial rate, the line that switches transmit, and whether the radio keys
        // by itself, matching the three controls set in the dialog.
        const transceiver::RadioSettings chosen{19200, transceiver::TransmitSwitch::Dtr, true};
        QCOMPARE(window->radioSettings() == chosen, true);

        // Ends the first run. What the second set of windows shows can then come only from the
        // saved settings.
        windows.reset();
        openWindows();
        // New windows stand on "Kenwood" until the saved choice is restored by the next call.
        QCOMPARE(TCV(ComboBoxSelectTcvr)->currentText(), QStringLiteral("Kenwood"));
        windows->startWhereTheLearnerAsked();
        QCOMPARE(TCV(ComboBoxSelectTcvr)->currentText(), QStringLiteral("Icom IC-7300"));
        QCOMPARE(TCV(ComComboBoxTcvr)->currentText(), QStringLiteral("ttyUSB3"));
        QCOMPARE(window->radioSettings() == chosen, true);
        // A cancelled dialog changes nothing.
        onNextModalDialog([](QDialog& dialog) {
            FORM_CONTROL(dialog, TRadioDialog, CheckBoxRadioKeyer)->setChecked(false);
            // The box was cleared just before, so the settings stay as they were only if a
            // rejected dialog is ignored.
            dialog.reject();
        });
        FORM_CONTROL(windows->form1, TForm1, Radio1)->trigger();
        QCOMPARE(window->radioSettings() == chosen, true);
    }

    // The radio keys practice itself through Hamlib's own driver: transmit on, its speed from
    // the keyer's, then the text in the radio's keyer command; our keyer stays silent. Stop
    // stops the radio's keyer where Hamlib can (Icom), and switches the radio to receive, the
    // abort a Kenwood has.
    void aRadioKeysPracticeItselfAndStopEndsIt_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("speaks");
        QTest::addColumn<QByteArray>("transmit");
        QTest::addColumn<QByteArray>("speed");
        QTest::addColumn<QByteArray>("keyed");
        QTest::addColumn<QByteArray>("stopped");
        // The length is passed along because some bodies contain a zero byte: without it
        // QByteArray would stop there, and "\x1c\x00\x01" would shrink to one byte.
        const auto icom = [](const char* body, int size) {
            return QByteArray("\xfe\xfe\x94\xe0") + QByteArray(body, size) + '\xfd';
        };
        // The test sends "cq test" at 25 wpm, seen here as capitals and as 025. The blanks after
        // the text are the padding of the radio's command and count in the comparison.
        QTest::newRow("Kenwood TS-2000")
            << "Kenwood TS-2000" << int(FakeRadio::Speaks::Kenwood) << QByteArray("TX;")
            << QByteArray("KS025;") << QByteArray("KY CQ TEST                 ;")
            << QByteArray("RX;");
        // The literal is split because a hex escape takes in each hex digit after it, and the C of
        // "CQ" is one. The length 8 is the command byte plus the seven characters.
        QTest::newRow("Icom IC-7300") << "Icom IC-7300" << int(FakeRadio::Speaks::Icom)
                                      << icom("\x1c\x00\x01", 3) << icom("\x14\x0c\x01\x15", 4)
                                      << icom("\x17"
                                              "CQ TEST",
                                              8)
                                      << icom("\x17\xff", 2);
    }
    void aRadioKeysPracticeItselfAndStopEndsIt() {
        QFETCH(QString, model);
        QFETCH(int, speaks);
        QFETCH(QByteArray, transmit);
        QFETCH(QByteArray, speed);
        QFETCH(QByteArray, keyed);
        QFETCH(QByteArray, stopped);
        PtyPair line;
        if (!line.start())
            QSKIP(qPrintable(line.whyNot()));
        FakeRadio radio(line.farEndPath(), FakeRadio::Speaks(speaks));
        brenoxex::holdKeying();
        _BrenoxSetKeyerValue("wpm", 25);
        TForm1& form = openWindows();
        // The last value lets the radio key by itself, the same setting as CheckBoxRadioKeyer in
        // the dialog.
        window->setRadioSettings({0, transceiver::TransmitSwitch::Cat, true});
        chooseRadio(*window, model, line.programEnd());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            logText().contains(
                QStringLiteral("%1 at %2: 7.025000 MHz CW").arg(model, line.programEnd())),
            kLimitMs);
        QVERIFY(window->radioKeysPractice());
        sendFreeText(QStringLiteral("cq test"));
        QTRY_VERIFY_WITH_TIMEOUT(radio.heard().contains(keyed), kLimitMs);
        // A snapshot from before Stop. Its length later separates the bytes Stop causes from those
        // sent earlier.
        const QByteArray heard = radio.heard();
        qInfo("the radio heard: %s", heard.toHex(' ').constData());
        // Checked before the order, because indexOf() gives -1 for a missing command and -1 would
        // pass as "earlier" in the next line.
        QVERIFY(heard.contains(transmit));
        QVERIFY(heard.indexOf(transmit) < heard.indexOf(speed));
        QVERIFY(heard.indexOf(speed) < heard.indexOf(keyed));
        // Nothing was given to our keyer, so the text is not sent twice.
        QCOMPARE(drainTransmit(), QString());
        QVERIFY(radio.transmitting());
        form.Stop1Click();
        QTRY_VERIFY_WITH_TIMEOUT(!radio.transmitting(), kLimitMs);
        // Searches only behind the snapshot, so a stop command sent while connecting does not
        // count. A missing one gives -1 and fails.
        QVERIFY(radio.heard().indexOf(stopped, heard.size()) >= heard.size());
        QVERIFY2(TestApplication::instance().errors.isEmpty(),
                 qPrintable(TestApplication::instance().errors.join('\n')));
        // `radio` and `line` are locals and end with this function, before cleanup() would close
        // the windows.
        windows.reset(); // while the radio still answers
    }

    // A radio shared through rigctld keys practice itself too; Stop ends it and its transmit.
    void aSharedRadioKeysPracticeItself() {
        startDaemon();
        brenoxex::holdKeying();
        TForm1& form = openWindows();
        window->setRadioSettings({0, transceiver::TransmitSwitch::Cat, true});
        connectToDaemon();
        QVERIFY(window->radioKeysPractice());
        sendFreeText(QStringLiteral("paris paris"));
        // The link counts as keying as soon as the click returns, while the daemon's ptt() follows
        // a little later. Stop below shows the same pattern in reverse.
        QVERIFY(window->rigLink().radioKeying());
        QTRY_COMPARE_WITH_TIMEOUT(daemon->ptt(), QStringLiteral("1"), kLimitMs);
        QCOMPARE(drainTransmit(), QString());
        form.Stop1Click();
        QVERIFY(!window->rigLink().radioKeying());
        QTRY_COMPARE_WITH_TIMEOUT(daemon->ptt(), QStringLiteral("0"), kLimitMs);
        QVERIFY2(TestApplication::instance().errors.isEmpty(),
                 qPrintable(TestApplication::instance().errors.join('\n')));
    }

    // A serial radio whose device goes away while it transmits is closed, with one message
    // naming the device.
    void aSerialRadioThatVanishesIsClosedWithOneMessage() {
        PtyPair line;
        if (!line.start())
            QSKIP(qPrintable(line.whyNot()));
        FakeRadio radio(line.farEndPath(), FakeRadio::Speaks::Kenwood);
        openWindows();
        chooseRadio(*window, QStringLiteral("Kenwood TS-2000"), line.programEnd());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("7.025000 MHz CW")), kLimitMs);
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        // The device may vanish only after the radio has really switched, or the loss would not
        // happen during a transmission.
        QTRY_VERIFY_WITH_TIMEOUT(radio.transmitting(), kLimitMs);
        line.kill();
        QTRY_COMPARE_WITH_TIMEOUT(TCV(ButtonConnect)->text(), QStringLiteral("Connect"), kLimitMs);
        QCOMPARE(TestApplication::instance().errors,
                 QStringList(QStringLiteral("Radio lost\n%1: No such file or directory")
                                 .arg(line.programEnd())));
        QVERIFY(
            logText().endsWith(QStringLiteral("%1 is gone: disconnected").arg(line.programEnd())));
        QVERIFY(!window->rigLink().isOpen());
        // Closing the windows after the loss must not try the radio again and raise a second
        // message.
        windows.reset();
        QCOMPARE(TestApplication::instance().errors.size(), 1);
    }
};

int main(int argc, char** argv) {
    // Decided before any application object exists, since a process can have only one and
    // runProgram() makes its own. Other arguments fall through to Qt Test, which takes test names
    // and options.
    if (argc == 4 && std::string_view(argv[1]) == "--program")
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]),
                          QString::fromLocal8Bit(argv[3]));
    // The settings these tests write go to a home of their own, never beside other tests'.
    QTemporaryDir home;
    // Set before the application is built, so that no path is looked up in the real home. `home`
    // is declared first and therefore removed last, after the application has gone.
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    TestApplication application(argc, argv);
    HamlibRadioTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "HamlibRadioTest.moc"
