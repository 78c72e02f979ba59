// A radio is never left transmitting: the watchdog, a line that goes away while transmitting, and
// a radio reached again by a stable device name after its adapter came back.
#include "tests/support/TestApplication.h"
#include "transceiver/RigLink.h"
#include "transceiver/TransceiverRules.h"
#include "transceiver/TransceiverWindow.h"
#include "transceiver/TransmitWatchdog.h"
#include "transceiver/tests/support/RigPeers.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_TransceiverWindow.h"

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>

#define TCV(name) FORM_CONTROL(*window, TTransceiverWindow, name)

namespace {
constexpr int kLimitMs = 20000;
// Hamlib's model number of the Kenwood TS-2000, a radio on a serial line.
constexpr int kTs2000 = 2014;
const QByteArray kTxOn("TX;XT1;MD3;FL007007;");
const QByteArray kRxOn("RX;XT0;MD2;FL007007;");
} // namespace

class SafeLinesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTransceiverWindow> window;
    std::unique_ptr<PtyPair> line;
    std::unique_ptr<QTemporaryDir> state;
    bool keyerBusy = false;

    QSerialPort& programPort() {
        return *window->findChild<QSerialPort*>(QStringLiteral("ComPortTcvr"));
    }
    void startLine() {
        line = std::make_unique<PtyPair>();
        if (!line->start())
            QSKIP(qPrintable(line->whyNot()));
    }
    void connectTo(const QString& device) {
        TCV(ComComboBoxTcvr)->setEditText(device);
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QVERIFY(programPort().isOpen());
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("ID;"));
    }
    QString log() const { return TCV(MemoTcvr)->toPlainText(); }
    // What the far end has received while the test waited with the event loop running.
    QByteArray heard;
    const QByteArray& heardSoFar() {
        heard += line->farEnd().readAll();
        line->farEnd().clearError();
        return heard;
    }

private Q_SLOTS:
    void init() {
        TestApplication::instance().errors.clear();
        heard.clear();
        state = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", state->path().toLocal8Bit());
        keyerBusy = false;
        window = std::make_unique<TTransceiverWindow>(nullptr, TTransceiverWindow::PortEnumerator{},
                                                      [this] { return keyerBusy; });
    }
    void cleanup() {
        window.reset();
        line.reset();
    }

    // "TX on" pressed and left: while the keyer keys nothing happens; once it has been idle for
    // the hang time and two seconds more, "RX on" goes out and the log says why.
    void theWatchdogSwitchesBackARadioLeftInTransmit() {
        startLine();
        connectTo(line->programEnd());
        keyerBusy = true;
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), kTxOn.size()), kTxOn);
        // Keying for longer than the limit keeps the radio in transmit.
        QElapsedTimer keying;
        keying.start();
        const long long limitMs =
            transceiver::BackToReceive::kHangMs + transceiver::TransmitWatchdog::kGraceMs;
        while (keying.elapsed() < limitMs + 500) {
            QTest::qWait(50);
            QCOMPARE(line->farEnd().bytesAvailable(), 0);
        }
        keyerBusy = false;
        QTRY_COMPARE_WITH_TIMEOUT(heardSoFar(), kRxOn, kLimitMs);
        QVERIFY2(
            log().contains(
                QStringLiteral(
                    "Transmit was on with the keyer idle for over 2.5 s: %1 sent by the watchdog")
                    .arg(QString::fromLatin1(kRxOn))),
            qPrintable(log()));
        QFile replyLog(TTransceiverWindow::replyLogPath());
        QVERIFY(replyLog.open(QIODevice::ReadOnly));
        QVERIFY(replyLog.readAll().contains("sent by the watchdog"));
        // Back in receive: the watchdog has nothing more to do.
        QTest::qWait(static_cast<int>(limitMs) + 500);
        QCOMPARE(line->farEnd().bytesAvailable(), 0);
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // The same through Hamlib: its dummy radio behind rigctld, switched to transmit with "TX on"
    // and left there, goes back to receive once the keyer has been idle long enough.
    void theWatchdogSwitchesOffARadioReachedThroughHamlib() {
        DummyRigDaemon daemon;
        if (!daemon.start())
            QSKIP(qPrintable(daemon.whyNot()));
        QComboBox* type = TCV(ComboBoxSelectTcvr);
        type->setCurrentIndex(type->findText(QStringLiteral("Hamlib NET rigctl")));
        TCV(ComComboBoxTcvr)->setEditText(daemon.address());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("Hamlib NET rigctl at")), kLimitMs);
        keyerBusy = true;
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(daemon.ptt(), QStringLiteral("1"), kLimitMs);
        QTest::qWait(static_cast<int>(transceiver::BackToReceive::kHangMs +
                                      transceiver::TransmitWatchdog::kGraceMs) +
                     500);
        QCOMPARE(daemon.ptt(), QStringLiteral("1")); // keying: left alone
        keyerBusy = false;
        QTRY_COMPARE_WITH_TIMEOUT(daemon.ptt(), QStringLiteral("0"), kLimitMs);
        QVERIFY2(log().contains(QStringLiteral(
                     "Transmit was on with the keyer idle for over 2.5 s: transmit off by the "
                     "watchdog")),
                 qPrintable(log()));
        QVERIFY(TestApplication::instance().errors.isEmpty());
        window.reset(); // while the daemon still answers
    }

    // A window made and closed at once (a program that ends at start): the Hamlib link's end,
    // which switches transmit off, must find the link set up, however soon it comes.
    void aHamlibLinkEndedAtOnceEndsCleanly() {
        for (int n = 0; n < 500; ++n)
            transceiver::RigLink link(nullptr);
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // The line goes away while the radio transmits: one message that names the device, the
    // window disconnected, and nothing more tried on the dead line, the watchdog included.
    // A pty has no modem lines: a serial radio on it opens without line states (which Hamlib
    // would refuse there), and transmit by RTS or DTR, which could never key the radio, is an
    // error naming the device and the line.
    void aPortWithoutModemLinesOpensForCatOnly_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("line");
        QTest::newRow("CAT") << int(transceiver::TransmitSwitch::Cat) << QString();
        QTest::newRow("none") << int(transceiver::TransmitSwitch::None) << QString();
        QTest::newRow("RTS") << int(transceiver::TransmitSwitch::Rts) << QStringLiteral("RTS");
        QTest::newRow("DTR") << int(transceiver::TransmitSwitch::Dtr) << QStringLiteral("DTR");
    }
    void aPortWithoutModemLinesOpensForCatOnly() {
        QFETCH(int, how);
        QFETCH(QString, line);
        PtyPair pty;
        if (!pty.start())
            QSKIP(qPrintable(pty.whyNot()));
        FakeRadio radio(pty.farEndPath(), FakeRadio::Speaks::Kenwood);
        transceiver::RigLink link(nullptr);
        QSignalSpy opened(&link, &transceiver::RigLink::opened);
        QSignalSpy openFailed(&link, &transceiver::RigLink::openFailed);
        transceiver::RadioSettings settings;
        settings.transmit = static_cast<transceiver::TransmitSwitch>(how);
        link.open(kTs2000, pty.programEnd(), settings);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size() + openFailed.size(), 1, kLimitMs);
        if (line.isEmpty()) {
            QVERIFY2(openFailed.isEmpty(), qPrintable(openFailed.value(0).value(0).toString()));
            QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("7.025000 MHz"));
            return;
        }
        QCOMPARE(openFailed.at(0).at(0).toString(),
                 QStringLiteral("Unable to open the radio\n%1: the port has no %2 line to switch "
                                "transmit")
                     .arg(pty.programEnd(), line));
        QVERIFY(!link.isOpen());
        QVERIFY(radio.heard().isEmpty());
    }

    void aLineLostWhileTransmittingDisconnectsOnceNamingTheDevice() {
        startLine();
        connectTo(line->programEnd());
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), kTxOn.size()), kTxOn);
        line->kill();
        QTRY_COMPARE_WITH_TIMEOUT(TCV(ButtonConnect)->text(), QStringLiteral("Connect"), kLimitMs);
        QVERIFY(!programPort().isOpen());
        QStringList errors = TestApplication::instance().errors;
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("Com port lost (Error: ")) &&
                     errors[0].contains(QStringLiteral("\n%1: ").arg(line->programEnd())),
                 qPrintable(errors[0]));
        QTest::qWait(static_cast<int>(transceiver::BackToReceive::kHangMs +
                                      transceiver::TransmitWatchdog::kGraceMs) +
                     500);
        QCOMPARE(TestApplication::instance().errors.size(), 1);
        QVERIFY(!log().contains(QStringLiteral("watchdog")));
    }

    // The adapter goes away and comes back under another system name; its stable name (a link,
    // as /dev/serial/by-id/ holds) now leads to the new device, and Connect reaches the radio.
    void aStableNameReachesTheAdapterAgainAfterItCameBack() {
        startLine();
        QTemporaryDir byId;
        const QString stable = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART-if00-port0"));
        QVERIFY(QFile::link(line->programEnd(), stable));
        connectTo(stable);
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), kTxOn.size()), kTxOn);
        line->kill();
        QTRY_COMPARE_WITH_TIMEOUT(TCV(ButtonConnect)->text(), QStringLiteral("Connect"), kLimitMs);
        const QStringList errors = TestApplication::instance().errors;
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("\n%1: ").arg(stable)), qPrintable(errors[0]));
        QVERIFY2(log().endsWith(QStringLiteral("%1 is gone: disconnected").arg(stable)),
                 qPrintable(log()));

        startLine();
        QVERIFY(QFile::remove(stable));
        QVERIFY(QFile::link(line->programEnd(), stable));
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QVERIFY(programPort().isOpen());
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("ID;"));
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QTest::mouseClick(TCV(ButtonSwitchTXBack), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 2 * kTxOn.size()), kTxOn + kRxOn);
        QCOMPARE(TestApplication::instance().errors.size(), 1);
    }
};

MARLEK_TEST_MAIN(SafeLinesTest)
#include "SafeLinesTest.moc"
