// Every send first switches the radio to transmit when "auto" is ticked, and the program never
// ends with the radio left in transmit: the main window and the transceiver window wired together
// as the program wires them, against a real pty.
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
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_MainWindow.h"
#include "ui_TransceiverWindow.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {
constexpr int kLimitMs = 20000;

// The real keyer on its silent clock, fast enough for short tests.
void keySilently() {
    brenoxex::Exchange::instance().useEngine(
        std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{false, nullptr}));
    _BrenoxExchangeInit(1);
    _BrenoxSetKeyerValue("wpm", 60);
}

// The child of the tests at the program's end: the program as its main() starts it, connected
// to the radio at `port`. `start` puts the radio in transmit: "auto send" sends field 3 with
// "auto" on, "short auto send" a single "e", "TX on" presses that button. `end` ends it:
// "close" closes the main window once keying is under way, "close after keying" once the keyer
// has finished (in the hang time before the switch back); otherwise the test sends a signal.
int runProgram(int argc, char** argv, const QString& port, const QString& start,
               const QString& end) {
    QStandardPaths::setTestModeEnabled(true);
    MarlekApplication application(argc, argv);
    MarlekWindows windows(std::make_unique<SilentVolume>(), TTransceiverWindow::PortEnumerator{});
    closeOnTerminationSignals(windows.form1);
    windows.form1.show();
    keySilently();
    _BrenoxSetKeyerValue("wpm", 20);
    // Started from the event loop, as a user's clicks are.
    QTimer::singleShot(0, [&] {
        TTransceiverWindow& radio = windows.transceiverWindow;
        FORM_CONTROL(radio, TTransceiverWindow, ComComboBoxTcvr)->setEditText(port);
        radio.ButtonConnectClick();
        if (start == QLatin1String("TX on")) {
            radio.ButtonSwitchTxOnClick();
            return;
        }
        FORM_CONTROL(windows.form1, TForm1, Memo1)
            ->setPlainText(start == QLatin1String("auto send") ? QStringLiteral("paris paris")
                                                               : QStringLiteral("e"));
        windows.form1.ButtonStart3Click();
    });
    QTimer watch;
    bool keyed = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        keyed = keyed || _BrenoxGetSymFromRxBuffer() != -1;
        const bool closeNow = end == QLatin1String("close") ? keyed
                              : end == QLatin1String("close after keying")
                                  ? keyed && !_BrenoxKeyerBusy()
                                  : false;
        if (closeNow)
            windows.form1.close();
    });
    watch.start(5);
    return application.exec();
}
} // namespace

class SendSwitchTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MarlekWindows> windows;
    TTransceiverWindow* window = nullptr;
    std::unique_ptr<PtyPair> line;
    // The user's state directory of each test: the reply log goes there.
    std::unique_ptr<QTemporaryDir> state;

    // The program's windows as the program wires them; returns the main window.
    TForm1& openWindows() {
        windows = std::make_unique<MarlekWindows>(std::make_unique<SilentVolume>(),
                                                  TTransceiverWindow::PortEnumerator{});
        window = &windows->transceiverWindow;
        return windows->form1;
    }
    QSerialPort& programPort() {
        return *window->findChild<QSerialPort*>(QStringLiteral("ComPortTcvr"));
    }
    // What the far end has received while the test waited with the event loop running.
    QByteArray heard;
    const QByteArray& heardSoFar() {
        heard += line->farEnd().readAll();
        line->farEnd().clearError();
        return heard;
    }
    void startLine() {
        line = std::make_unique<PtyPair>();
        if (!line->start())
            QSKIP(qPrintable(line->whyNot()));
    }
    void connectAndTakeId() {
        FORM_CONTROL(*window, TTransceiverWindow, ComComboBoxTcvr)->setEditText(line->programEnd());
        QTest::mouseClick(FORM_CONTROL(*window, TTransceiverWindow, ButtonConnect), Qt::LeftButton);
        QVERIFY(programPort().isOpen());
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("ID;"));
    }

private Q_SLOTS:
    void init() {
        TestApplication::instance().errors.clear();
        heard.clear();
        state = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", state->path().toLocal8Bit());
    }
    void cleanup() {
        windows.reset();
        line.reset();
        brenoxex::holdKeying();
        _BrenoxSetKeyerValue("wpm", 20);
    }

    // Through the main window's send: TX, the text keyed, then RX once after the hang time.
    // Two sends in quick succession switch once each way.
    void autoLeavesTheRadioInReceiveAfterEachSend() {
        startLine();
        keySilently();
        TForm1& form = openWindows();
        connectAndTakeId();
        QString keyed;
        QTimer listen;
        connect(&listen, &QTimer::timeout, this, [&] {
            for (int s = _BrenoxGetSymFromRxBuffer(); s != -1; s = _BrenoxGetSymFromRxBuffer())
                keyed.append(QChar(s));
        });
        listen.start(2);
        FORM_CONTROL(form, TForm1, Memo1)->setPlainText(QStringLiteral("ab"));
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart3), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(heardSoFar(), QByteArray("TX;XT1;MD3;FL007007;"), kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(keyed, QStringLiteral("ab"), kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(heardSoFar(),
                                  QByteArray("TX;XT1;MD3;FL007007;RX;XT0;MD2;FL007007;"), kLimitMs);
        heard.clear();
        keyed.clear();

        FORM_CONTROL(form, TForm1, Memo1)->setPlainText(QStringLiteral("e"));
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart3), Qt::LeftButton);
        FORM_CONTROL(form, TForm1, Memo1)->setPlainText(QStringLiteral("t"));
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart3), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(keyed, QStringLiteral("et"), kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(heardSoFar(),
                                  QByteArray("TX;XT1;MD3;FL007007;RX;XT0;MD2;FL007007;"), kLimitMs);
        QVERIFY(!window->backToReceivePending());
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // The program ends while the radio is in transmit: by a signal, or its main window closed.
    // Before its port closes the radio gets the "RX on" command, and the reply log says so.
    void theProgramsEndLeavesTheRadioInReceive_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("SIGTERM during an auto send") << "auto send"
                                                     << "SIGTERM";
        QTest::newRow("SIGINT during an auto send") << "auto send"
                                                    << "SIGINT";
        QTest::newRow("SIGHUP during an auto send") << "auto send"
                                                    << "SIGHUP";
        QTest::newRow("main window closed during an auto send") << "auto send"
                                                                << "close";
        QTest::newRow("main window closed after the keying") << "short auto send"
                                                             << "close after keying";
        QTest::newRow("SIGTERM after TX on") << "TX on"
                                             << "SIGTERM";
    }
    void theProgramsEndLeavesTheRadioInReceive() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        startLine();
        // The child inherits this test's state directory.
        ChildProcess program({QCoreApplication::applicationFilePath().toStdString(), "--program",
                              line->programEnd().toStdString(), start.toStdString(),
                              end.toStdString()});
        QVERIFY(program.started());
        QCOMPARE(readAtLeast(line->farEnd(), 23), QByteArray("ID;TX;XT1;MD3;FL007007;"));
        static const QMap<QString, int> endingSignals{
            {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
        if (endingSignals.contains(end))
            QCOMPARE(::kill(program.pid(), endingSignals[end]), 0);
        const int status = program.wait();
        QVERIFY2(exitedCleanly(status), qPrintable(QString::number(status)));
        QCOMPARE(readAtLeast(line->farEnd(), 20), QByteArray("RX;XT0;MD2;FL007007;"));
        QFile log(TTransceiverWindow::replyLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(log.readAll().contains("\t\tRX;XT0;MD2;FL007007; sent at program end\n"),
                 qPrintable(log.fileName()));
    }

    void autoSwitchesTheRadioBeforeAnythingReachesTheKeyer() {
        startLine();
        brenoxex::holdKeying();
        TForm1& form = openWindows();
        connectAndTakeId();
        QList<std::size_t> keyerSizeAtEachByte;
        QObject watching; // ends the watch with the test, before the windows' own end
        connect(&programPort(), &QSerialPort::bytesWritten, &watching,
                [&] { keyerSizeAtEachByte.append(brenoxex::Exchange::instance().transmitSize()); });
        FORM_CONTROL(form, TForm1, SpinEdit1)->setValue(5);
        FORM_CONTROL(form, TForm1, EditSym)->setText(QStringLiteral("ab"));
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart5), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 20), QByteArray("TX;XT1;MD3;FL007007;"));
        QCOMPARE(keyerSizeAtEachByte, QList<std::size_t>(20, 0));
        QCOMPARE(drainTransmit().size(), 38);
        // With the keyer idle, the radio goes back to receive after the hang time.
        QTRY_COMPARE_WITH_TIMEOUT(heardSoFar(), QByteArray("RX;XT0;MD2;FL007007;"), kLimitMs);
        heard.clear();

        // Field 3 switches too; with "auto" off nothing goes out.
        FORM_CONTROL(form, TForm1, Memo1)->setPlainText(QStringLiteral("abc"));
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart3), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 20), QByteArray("TX;XT1;MD3;FL007007;"));
        QCOMPARE(drainTransmit(), QStringLiteral("abc"));
        FORM_CONTROL(*window, TTransceiverWindow, CheckBoxSwitch)->setChecked(false);
        keyerSizeAtEachByte.clear();
        FORM_CONTROL(form, TForm1, EditSym2)->setText(QStringLiteral("x"));
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart2), Qt::LeftButton);
        QVERIFY(!drainTransmit().isEmpty());
        QVERIFY(keyerSizeAtEachByte.isEmpty());
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void autoWhileDisconnectedStillSends() {
        brenoxex::holdKeying();
        TForm1& form = openWindows();
        FORM_CONTROL(form, TForm1, Memo1)->setPlainText(QStringLiteral("ab"));
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart3), Qt::LeftButton);
        QCOMPARE(drainTransmit(), QStringLiteral("ab"));
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void aLineThatGoesAwayMidCommandEndsTheSendBeforeTheKeyer() {
        startLine();
        brenoxex::holdKeying();
        TForm1& form = openWindows();
        connectAndTakeId();
        // Pull the line after the first byte of the switch.
        int bytesWritten = 0;
        QObject watching; // ends the watch with the test, before the windows' own end
        connect(&programPort(), &QSerialPort::bytesWritten, &watching, [&] {
            if (++bytesWritten == 1)
                line->kill();
        });
        FORM_CONTROL(form, TForm1, Memo1)->setPlainText(QStringLiteral("abc"));
        FORM_CONTROL(form, TForm1, CheckBoxIncEnd)->setChecked(true);
        const QString status = form.statusText();
        QTest::mouseClick(FORM_CONTROL(form, TForm1, ButtonStart3), Qt::LeftButton);
        const QStringList errors = TestApplication::instance().errors;
        QCOMPARE(errors.size(), 1);
        static const QRegularExpression writeFailed(
            QStringLiteral("^WriteFile function failed \\(Error: [1-9][0-9]*\\)\n(.*): .+$"));
        const QRegularExpressionMatch match = writeFailed.match(errors[0]);
        QVERIFY2(match.hasMatch(), qPrintable(errors[0]));
        QCOMPARE(match.captured(1), line->programEnd());
        QCOMPARE(bytesWritten, 1);
        QCOMPARE(drainTransmit(), QString());
        QCOMPARE(FORM_CONTROL(form, TForm1, Memo1)->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(form.statusText(), status);
        // The dead line is closed once the send has ended, and the loss is not shown twice.
        QTRY_VERIFY_WITH_TIMEOUT(!programPort().isOpen(), 20000);
        QCOMPARE(FORM_CONTROL(*window, TTransceiverWindow, ButtonConnect)->text(),
                 QStringLiteral("Connect"));
        QVERIFY(!window->backToReceivePending());
        QCOMPARE(TestApplication::instance().errors.size(), 1);
    }
};

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--program")
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]),
                          QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    QStandardPaths::setTestModeEnabled(true);
    TestApplication application(argc, argv);
    SendSwitchTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "SendSwitchTest.moc"
