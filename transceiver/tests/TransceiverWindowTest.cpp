#include "transceiver/TransceiverWindow.h"
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/SoundEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/TestApplication.h"
#include "transceiver/SerialLink.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_TransceiverWindow.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#define TCV(name) FORM_CONTROL(*window, TTransceiverWindow, name)

namespace {

constexpr int kLimitMs = 20000;

QStringList logLines(const TTransceiverWindow& window) {
    return FORM_CONTROL(window, TTransceiverWindow, MemoTcvr)->toPlainText().split(QChar(u'\n'));
}

QString lastLogLine(const TTransceiverWindow& window) {
    return FORM_CONTROL(window, TTransceiverWindow, MemoTcvr)->document()->lastBlock().text();
}

// The reply log files, oldest first: transceiver.log.5 … transceiver.log.1, transceiver.log.
QStringList replyLogFiles() {
    QStringList files;
    for (int n = 5; n >= 1; --n)
        files.append(TTransceiverWindow::replyLogPath() + QStringLiteral(".%1").arg(n));
    files.append(TTransceiverWindow::replyLogPath());
    return files;
}

// The replies in the log files, oldest first, without their time stamps.
QStringList loggedReplies() {
    QStringList replies;
    for (const QString& name : replyLogFiles()) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                replies.append(QString::fromUtf8(line.mid(line.indexOf('\t') + 1)));
    }
    return replies;
}

// The real keyer on its silent clock, fast enough for short tests.
void keySilently() {
    brenoxex::Exchange::instance().useEngine(
        std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{false, nullptr}));
    _BrenoxExchangeInit(1);
    _BrenoxSetKeyerValue("wpm", 60);
}

// Puts a text into the keyer as a send does after its switch.
void putText(const char* text) {
    for (; *text; ++text)
        _BrenoxPutSymToTxBuffer(static_cast<unsigned char>(*text));
}

// What happened, in order: the bytes the radio got and the symbols the keyer keyed.
class Happenings : public QObject {
public:
    explicit Happenings(QSerialPort& radio) : radio_(radio) {
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start(2);
    }
    QString look() {
        for (int symbol = _BrenoxGetSymFromRxBuffer(); symbol != -1;
             symbol = _BrenoxGetSymFromRxBuffer())
            seen_ += QStringLiteral("<%1>").arg(QChar(symbol));
        seen_ += QString::fromLatin1(radio_.readAll());
        radio_.clearError();
        return seen_;
    }

private:
    QSerialPort& radio_;
    QTimer poll_;
    QString seen_;
};

} // namespace

class TransceiverWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTransceiverWindow> window;
    std::unique_ptr<PtyPair> line;
    // The user's state directory of each test: the reply log goes there.
    std::unique_ptr<QTemporaryDir> state;

    QSerialPort& programPort() {
        return *window->findChild<QSerialPort*>(QStringLiteral("ComPortTcvr"));
    }
    // Starts a pty pair and points the port field at the program's end.
    void startLine() {
        line = std::make_unique<PtyPair>();
        if (!line->start())
            QSKIP(qPrintable(line->whyNot()));
        TCV(ComComboBoxTcvr)->setEditText(line->programEnd());
    }
    // Connects and takes the "ID;" that goes out with it off the line.
    void connectAndTakeId() {
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QVERIFY(programPort().isOpen());
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("ID;"));
    }

private Q_SLOTS:
    void init() {
        TestApplication::instance().errors.clear();
        state = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", state->path().toLocal8Bit());
        window = std::make_unique<TTransceiverWindow>(nullptr, [] {
            return QStringList{QStringLiteral("ttyS0"), QStringLiteral("COM2"),
                               QStringLiteral("COM10"), QStringLiteral("COM1")};
        });
    }
    void cleanup() {
        window.reset();
        line.reset();
        brenoxex::holdKeying();
        _BrenoxSetKeyerValue("wpm", 20);
    }

    // "auto": the switch to transmit, the symbols keyed, then once the keyer is idle and the hang
    // time is over the switch back, once. A free command afterwards is the next thing on the line.
    void autoSwitchesBackToReceiveOnceAfterTheKeying() {
        startLine();
        keySilently();
        connectAndTakeId();
        Happenings happenings(line->farEnd());
        window->preSendSwitch();
        putText("ab");
        QVERIFY(window->backToReceivePending());
        QTRY_COMPARE_WITH_TIMEOUT(happenings.look(),
                                  QStringLiteral("TX;XT1;MD3;FL007007;<a><b>RX;XT0;MD2;FL007007;"),
                                  kLimitMs);
        QVERIFY(!window->backToReceivePending());
        TCV(EditSend)->setText(QStringLiteral("FA;"));
        QTest::keyClick(TCV(EditSend), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            happenings.look(), QStringLiteral("TX;XT1;MD3;FL007007;<a><b>RX;XT0;MD2;FL007007;FA;"),
            kLimitMs);
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // A second send while the first is keyed (or in its hang time): the radio stays in transmit
    // and goes back once, after the last symbol of both.
    void twoSendsInQuickSuccessionSwitchOnceEachWay() {
        startLine();
        keySilently();
        connectAndTakeId();
        Happenings happenings(line->farEnd());
        window->preSendSwitch();
        putText("e");
        QTRY_VERIFY_WITH_TIMEOUT(happenings.look().endsWith(QStringLiteral("<e>")), kLimitMs);
        QVERIFY(window->backToReceivePending()); // in its hang time
        window->preSendSwitch();
        putText("t");
        QTRY_COMPARE_WITH_TIMEOUT(happenings.look(),
                                  QStringLiteral("TX;XT1;MD3;FL007007;<e><t>RX;XT0;MD2;FL007007;"),
                                  kLimitMs);
        // The next send switches to transmit again.
        window->preSendSwitch();
        putText("i");
        QTRY_COMPARE_WITH_TIMEOUT(happenings.look(),
                                  QStringLiteral("TX;XT1;MD3;FL007007;<e><t>RX;XT0;MD2;FL007007;"
                                                 "TX;XT1;MD3;FL007007;<i>RX;XT0;MD2;FL007007;"),
                                  kLimitMs);
    }

    // Stop in the middle of a send: the transmit buffer is empty, nothing more is keyed, and the
    // switch back goes out at once, only once.
    void stopDuringASendSwitchesBackAtOnce() {
        startLine();
        keySilently();
        connectAndTakeId();
        Happenings happenings(line->farEnd());
        window->preSendSwitch();
        putText("paris paris paris");
        QTRY_VERIFY_WITH_TIMEOUT(happenings.look().endsWith(QStringLiteral("<p>")), kLimitMs);
        _BrenoxStop();
        window->keyingStopped();
        QCOMPARE(_BrenoxGetSymFromTxBuffer(), -1);
        QVERIFY(!window->backToReceivePending());
        QTRY_VERIFY_WITH_TIMEOUT(happenings.look().endsWith(QStringLiteral("RX;XT0;MD2;FL007007;")),
                                 kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_BrenoxKeyerBusy(), 0, kLimitMs);
        TCV(EditSend)->setText(QStringLiteral("FA;"));
        QTest::keyClick(TCV(EditSend), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(happenings.look().endsWith(QStringLiteral("FL007007;FA;")),
                                 kLimitMs);
        const QString seen = happenings.look();
        QCOMPARE(seen.count(QStringLiteral("RX;")), 1);
        QVERIFY2(!seen.contains(QStringLiteral("<s>")), qPrintable(seen));
    }

    // Without "auto" a Stop sends nothing.
    void stopWithoutAutoSendsNothing() {
        startLine();
        connectAndTakeId();
        TCV(CheckBoxSwitch)->setChecked(false);
        window->preSendSwitch();
        QVERIFY(!window->backToReceivePending());
        window->keyingStopped();
        TCV(EditSend)->setText(QStringLiteral("FA;"));
        QTest::keyClick(TCV(EditSend), Qt::Key_Return);
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("FA;"));
    }

    // A hung adapter (its output suspended): the write times out with its error and the window
    // keeps running its events meanwhile; nothing of the failed command stays queued, a switch
    // back is armed only when part of the switch to transmit went out, and once the line moves
    // again the next command reaches the radio whole.
    void aStalledWriteFailsCleanly_data() {
        QTest::addColumn<bool>("autoSend");
        QTest::addColumn<int>("stallAfter");
        QTest::newRow("TX on, stalled from the start") << false << 0;
        QTest::newRow("auto send, stalled from the start") << true << 0;
        QTest::newRow("auto send, stalled after TX;") << true << 3;
    }
    void aStalledWriteFailsCleanly() {
        QFETCH(bool, autoSend);
        QFETCH(int, stallAfter);
        startLine();
        connectAndTakeId();
        int bytesWritten = 0;
        QObject watching; // ends the watch with the test
        connect(&programPort(), &QSerialPort::bytesWritten, &watching, [&](qint64 count) {
            bytesWritten += static_cast<int>(count);
            if (bytesWritten == stallAfter)
                line->suspendProgramOutput();
        });
        if (stallAfter == 0)
            line->suspendProgramOutput();
        bool writing = true;
        bool eventsRanDuringTheWrite = false;
        QTimer::singleShot(100, this, [&] { eventsRanDuringTheWrite = writing; });
        if (autoSend)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->preSendSwitch());
        else
            QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        writing = false;
        QVERIFY(eventsRanDuringTheWrite);
        if (!autoSend)
            QCOMPARE(TestApplication::instance().errors,
                     QStringList{QStringLiteral("WriteFile function failed (Error: 110)\n%1: "
                                                "Connection timed out")
                                     .arg(line->programEnd())});
        QCOMPARE(window->backToReceivePending(), stallAfter > 0);
        line->resumeProgramOutput();
        if (!window->backToReceivePending())
            QTest::mouseClick(TCV(ButtonSwitchTXBack), Qt::LeftButton);
        const QByteArray expected =
            QByteArray("TX;XT1;MD3;FL007007;").left(stallAfter) + "RX;XT0;MD2;FL007007;" + "FA;";
        QTRY_VERIFY_WITH_TIMEOUT(!window->backToReceivePending(), kLimitMs);
        TCV(EditSend)->setText(QStringLiteral("FA;"));
        QTest::keyClick(TCV(EditSend), Qt::Key_Return);
        QCOMPARE(readAtLeast(line->farEnd(), expected.size()), expected);
        QCOMPARE(TestApplication::instance().errors.size(), autoSend ? 0 : 1);
    }

    // At the program's end a radio this program left in transmit gets the "RX on" command,
    // and the reply log notes it; a radio in receive gets nothing.
    void theProgramsEndSwitchesBackARadioLeftInTransmit() {
        startLine();
        connectAndTakeId();
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        TCV(EditSwitchAfterTX)->setText(QStringLiteral("RX;"));
        window->switchBackBeforeExit();
        window->switchBackBeforeExit();
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QTest::mouseClick(TCV(ButtonSwitchTXBack), Qt::LeftButton);
        window->switchBackBeforeExit();
        TCV(EditSend)->setText(QStringLiteral("FA;"));
        QTest::keyClick(TCV(EditSend), Qt::Key_Return);
        const QByteArray tx("TX;XT1;MD3;FL007007;");
        QCOMPARE(readAtLeast(line->farEnd(), 2 * tx.size() + 9), tx + "RX;" + tx + "RX;FA;");
        QCOMPARE(loggedReplies(), QStringList{QStringLiteral("\tRX; sent at program end")});
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // Disconnecting, or closing the window, after "TX on" sends "RX on" before the port closes;
    // a radio in receive gets nothing.
    void disconnectingSwitchesBackARadioLeftInTransmit() {
        startLine();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        TCV(EditSwitchAfterTX)->setText(QStringLiteral("RX;"));
        const QByteArray txThenRx = QByteArray("TX;XT1;MD3;FL007007;") + "RX;";
        connectAndTakeId();
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QVERIFY(!programPort().isOpen());
        QCOMPARE(readAtLeast(line->farEnd(), txThenRx.size()), txThenRx);
        connectAndTakeId();
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton); // in receive: nothing to undo
        connectAndTakeId();
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QVERIFY(window->close());
        QVERIFY(!programPort().isOpen());
        QCOMPARE(readAtLeast(line->farEnd(), txThenRx.size()), txThenRx);
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // Hidden at start; the system's ports are listed, in text order with the default port
    // chosen, once the window shows.
    void startsHiddenAndListsThePortsOnceShown() {
        QVERIFY(window->isHidden());
        QCOMPARE(TCV(ComComboBoxTcvr)->count(), 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList ports;
        for (int i = 0; i < TCV(ComComboBoxTcvr)->count(); ++i)
            ports.append(TCV(ComComboBoxTcvr)->itemText(i));
        QCOMPARE(ports, (QStringList{"COM1", "COM10", "COM2", "ttyS0"}));
        QCOMPARE(TCV(ComComboBoxTcvr)->currentText(), QStringLiteral("COM10"));
        QVERIFY(TCV(MemoTcvr)->toPlainText().isEmpty());
        QVERIFY(!programPort().isOpen());
    }

    void withoutTheDefaultPortNothingIsSelected() {
        TTransceiverWindow other(nullptr, [] { return QStringList{"ttyUSB1", "ttyUSB0"}; });
        other.show();
        QCOMPARE(FORM_CONTROL(other, TTransceiverWindow, ComComboBoxTcvr)->count(), 2);
        QCOMPARE(FORM_CONTROL(other, TTransceiverWindow, ComComboBoxTcvr)->itemText(0),
                 QStringLiteral("ttyUSB0"));
        QCOMPARE(FORM_CONTROL(other, TTransceiverWindow, ComComboBoxTcvr)->currentIndex(), -1);
        QVERIFY(FORM_CONTROL(other, TTransceiverWindow, ComComboBoxTcvr)->currentText().isEmpty());
    }

    void connectStampsTheLogAndAsksForTheId() {
        startLine();
        const QString dayBefore = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        const QString dayAfter = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Disconnect"));
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("\x49\x44\x3B"));
        const QStringList lines = logLines(*window);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(dayBefore) || lines[0].startsWith(dayAfter),
                 qPrintable(lines[0]));
        QVERIFY(TestApplication::instance().errors.isEmpty());
        QCOMPARE(programPort().baudRate(), 4800);
        QCOMPARE(programPort().dataBits(), QSerialPort::Data8);
        QCOMPARE(programPort().parity(), QSerialPort::NoParity);
        QCOMPARE(programPort().stopBits(), QSerialPort::OneStop);
        QCOMPARE(programPort().flowControl(), QSerialPort::NoFlowControl);
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        QVERIFY(!programPort().isOpen());
    }

    void repliesAreLoggedOnePerSemicolon() {
        startLine();
        connectAndTakeId();
        line->farEnd().write("FA00014070000;IF");
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("FA00014070000;"), kLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(window->TcvrRxPending, std::u16string(u"IF"), kLimitMs);
        line->farEnd().write("00014;");
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("IF00014;"), kLimitMs);
        QCOMPARE(logLines(*window).size(), 3);
        QVERIFY(window->TcvrRxPending.empty());
    }

    void aReplyCutOffByADisconnectIsCompletedAfterTheNextConnect() {
        startLine();
        connectAndTakeId();
        line->farEnd().write("FA000");
        QTRY_COMPARE_WITH_TIMEOUT(window->TcvrRxPending, std::u16string(u"FA000"), kLimitMs);
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QVERIFY(!programPort().isOpen());
        connectAndTakeId();
        line->farEnd().write("IF00014;");
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("FA000IF00014;"), kLimitMs);
        // Two time stamps and the one reply.
        QCOMPARE(logLines(*window).size(), 3);
    }

    void txRxAndTheFreeCommandGoOutAsTyped() {
        startLine();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        connectAndTakeId();
        TCV(EditSwitchBeforeTX)->setText(QStringLiteral("TX;\u00C4\u0101"));
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 5), QByteArray("TX;\xC4\x01", 5));
        QTest::mouseClick(TCV(ButtonSwitchTXBack), Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 20), QByteArray("RX;XT0;MD2;FL007007;"));
        // Clicking or tabbing into the free-command field sends nothing; Return sends exactly
        // its text, and again, for the field keeps it. An "ID;" afterwards marks the end.
        QTest::mouseClick(TCV(EditSend), Qt::LeftButton);
        QVERIFY(TCV(EditSend)->hasFocus());
        TCV(MemoTcvr)->setFocus(Qt::TabFocusReason);
        TCV(EditSend)->setFocus(Qt::TabFocusReason);
        TCV(EditSend)->setText(QStringLiteral("FA;"));
        QTest::keyClick(TCV(EditSend), Qt::Key_Return);
        QCOMPARE(TCV(EditSend)->text(), QStringLiteral("FA;"));
        QTest::keyClick(TCV(EditSend), Qt::Key_Enter);
        window->ButtonConnectClick();
        window->ButtonConnectClick();
        QCOMPARE(readAtLeast(line->farEnd(), 9), QByteArray("FA;FA;ID;"));
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void sendsWhileDisconnectedAreSkipped() {
        startLine();
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QTest::mouseClick(TCV(ButtonSwitchTXBack), Qt::LeftButton);
        window->EditSendEnter();
        QVERIFY(TestApplication::instance().errors.isEmpty());
        // The first bytes ever on the line are those of the connect.
        connectAndTakeId();
    }

    void openingAMissingPortFailsAndStaysDisconnected() {
        TCV(ComComboBoxTcvr)->setEditText(QStringLiteral("/nonexistent/ttyNowhere"));
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors,
                 QStringList{QStringLiteral("Unable to open com port (Error: 2)\n"
                                            "/nonexistent/ttyNowhere: No such file or directory")});
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        QVERIFY(TCV(MemoTcvr)->toPlainText().isEmpty());
        QVERIFY(!programPort().isOpen());
    }

    void openingABusyPortFailsAndStaysDisconnected() {
        startLine();
        QSerialPort other(line->programEnd());
        QVERIFY(other.open(QIODevice::ReadWrite));
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors,
                 QStringList{QStringLiteral("Unable to open com port (Error: 13)\n%1: in use by "
                                            "another program")
                                 .arg(line->programEnd())});
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        QVERIFY(TCV(MemoTcvr)->toPlainText().isEmpty());
        other.close();
        connectAndTakeId();
    }

    void closingTheWindowClosesThePortAndKeepsEverythingElse() {
        startLine();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        connectAndTakeId();
        line->farEnd().write("ID019;");
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("ID019;"), kLimitMs);
        TCV(CheckBoxSwitch)->setChecked(false);
        TCV(EditSwitchBeforeTX)->setText(QStringLiteral("TX1;"));
        TCV(EditSend)->setText(QStringLiteral("FA;"));
        const QString log = TCV(MemoTcvr)->toPlainText();
        QVERIFY(window->close());
        QVERIFY(window->isHidden());
        QVERIFY(!programPort().isOpen());
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        window->show();
        QCOMPARE(TCV(MemoTcvr)->toPlainText(), log);
        QVERIFY(!TCV(CheckBoxSwitch)->isChecked());
        QCOMPARE(TCV(EditSwitchBeforeTX)->text(), QStringLiteral("TX1;"));
        QCOMPARE(TCV(EditSend)->text(), QStringLiteral("FA;"));
        QCOMPARE(TCV(EditSwitchAfterTX)->text(), QStringLiteral("RX;XT0;MD2;FL007007;"));
        // The line is free again for the next connect.
        connectAndTakeId();
    }

    void aFloodOfRepliesLosesNothing() {
        startLine();
        connectAndTakeId();
        constexpr int kReplies = 75000; // about a megabyte
        QByteArray flood;
        QStringList sent;
        for (int i = 0; i < kReplies; ++i) {
            sent.append(QStringLiteral("FA%1;").arg(i, 11, 10, QChar(u'0')));
            flood.append(sent.back().toLatin1());
        }
        QVERIFY(flood.size() >= 1000000);
        line->farEnd().write(flood);
        // The window keeps the latest lines; the log file keeps every reply, in order.
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("FA00000074999;"), 120000);
        const QTextDocument& log = *TCV(MemoTcvr)->document();
        QCOMPARE(log.blockCount(), TTransceiverWindow::kMaxLogLines);
        QCOMPARE(log.firstBlock().text(), sent[kReplies - TTransceiverWindow::kMaxLogLines]);
        QCOMPARE(loggedReplies(), sent);
        QVERIFY(window->TcvrRxPending.empty());
    }

    // Ten megabytes of ";" are ten million replies: the window holds its most lines, and the
    // log files, rotated, hold every reply.
    void aFloodOfSemicolonsStaysBoundedAndIsLoggedWhole() {
        startLine();
        connectAndTakeId();
        constexpr qsizetype kFlood = 10 * 1000 * 1000;
        const QByteArray slice(1000 * 1000, ';');
        qsizetype written = 0;
        qsizetype longestPending = 0;
        connect(&programPort(), &QSerialPort::readyRead, this, [&] {
            longestPending =
                std::max(longestPending, static_cast<qsizetype>(window->TcvrRxPending.size()));
        });
        while (written < kFlood) {
            written += line->farEnd().write(slice);
            QTRY_VERIFY_WITH_TIMEOUT(line->farEnd().bytesToWrite() < slice.size(), 120000);
        }
        line->farEnd().write("ID019;");
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("ID019;"), 300000);
        QCOMPARE(TCV(MemoTcvr)->blockCount(), TTransceiverWindow::kMaxLogLines);
        QCOMPARE(longestPending, 0);
        QVERIFY(programPort().bytesAvailable() <= transceiver::SerialLink::kReadAheadBytes);
        const QStringList replies = loggedReplies();
        QCOMPARE(replies.size(), kFlood + 1);
        QCOMPARE(replies.count(QStringLiteral(";")), kFlood);
        QCOMPARE(replies.back(), QStringLiteral("ID019;"));
    }

    // A line that never ends its reply: the waiting reply never holds more than 64 KiB, and
    // each 64 KiB goes to the log as a line of its own.
    void aFloodWithoutSemicolonIsCutInto64KiBLines() {
        startLine();
        connectAndTakeId();
        constexpr qsizetype kFlood = 10 * 1024 * 1024 + 100;
        QByteArray flood(kFlood, 'x');
        qsizetype longestPending = 0;
        connect(&programPort(), &QSerialPort::readyRead, this, [&] {
            longestPending =
                std::max(longestPending, static_cast<qsizetype>(window->TcvrRxPending.size()));
        });
        line->farEnd().write(flood);
        // Every byte is in once the window shows 160 lines (it shows them in batches, a little
        // after they came) and the last 100 bytes wait. The waiting reply alone is no sign:
        // between two cuts, a read may leave it at 100 characters too.
        QTRY_COMPARE_WITH_TIMEOUT(TCV(MemoTcvr)->blockCount(), 1 + 160, 300000);
        QTRY_COMPARE(window->TcvrRxPending.size(), std::size_t{100});
        QVERIFY(longestPending <= 64 * 1024);
        const QStringList replies = loggedReplies();
        QCOMPARE(replies.size(), 160);
        for (const QString& reply : replies)
            QCOMPARE(reply, QString(64 * 1024, QChar(u'x')));
        QCOMPARE(lastLogLine(*window),
                 QString(1024, QChar(u'x')) +
                     QStringLiteral(" \u2026 (65536 characters, whole in the log file)"));
    }

    void bytesThatAreNotTextAreLoggedAsSingleCharacters() {
        startLine();
        connectAndTakeId();
        QByteArray everyByte;
        for (int byte = 0; byte < 256; ++byte)
            if (byte != ';' && byte != '\r' && byte != '\n')
                everyByte.append(static_cast<char>(byte));
        line->farEnd().write(everyByte + ";" + "\r\nID019;");
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("\nID019;").mid(1),
                                  kLimitMs);
        // Windows-1252: 0x80 is the euro sign, 0x9F a Y with diaeresis.
        const QString odd = TCV(MemoTcvr)->document()->findBlockByNumber(1).text();
        const qsizetype at80 = everyByte.indexOf('\x80');
        QCOMPARE(odd.size(), everyByte.size() + 1);
        QCOMPARE(odd.left(at80), QString::fromLatin1(everyByte.left(at80)));
        QCOMPARE(odd[at80], QChar(u'\u20AC'));
        QCOMPARE(odd[at80 + 0x1F], QChar(u'\u0178'));
        QCOMPARE(odd.mid(at80 + 0x20), QString::fromLatin1(everyByte.mid(at80 + 0x20) + ";"));
        // The log file writes every control character out: each reply stays one line whose
        // columns a tab never shifts.
        const QStringList logged = loggedReplies();
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged[0].startsWith(QStringLiteral("\\x00\\x01")), qPrintable(logged[0]));
        QVERIFY2(logged[0].contains(QStringLiteral("\\x08\\t\\x0b")), qPrintable(logged[0]));
        QVERIFY2(std::none_of(logged[0].begin(), logged[0].end(),
                              [](QChar c) { return c.category() == QChar::Other_Control; }),
                 qPrintable(logged[0]));
    }

    void aPeerThatGoesAwayDisconnectsOnceAndSaysSo() {
        startLine();
        connectAndTakeId();
        line->kill();
        QTRY_COMPARE_WITH_TIMEOUT(TCV(ButtonConnect)->text(), QStringLiteral("Connect"), kLimitMs);
        // A closed port has nothing left to poll: no spinning on a dead line.
        QVERIFY(!programPort().isOpen());
        QCOMPARE(lastLogLine(*window),
                 QStringLiteral("%1 is gone: disconnected").arg(line->programEnd()));
        const QStringList errors = TestApplication::instance().errors;
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("Com port lost (Error: ")),
                 qPrintable(errors[0]));
        QVERIFY2(errors[0].contains(QStringLiteral("\n%1: ").arg(line->programEnd())),
                 qPrintable(errors[0]));
        // Whatever else the dead line reported stays unshown; a send now does nothing.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(TestApplication::instance().errors.size(), 1);
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors.size(), 1);
    }

    // At the size the window opens with, each command field shows its whole command and the
    // port field a usual port name; a long device path is named whole in the tooltip.
    void theFieldsShowTheirTextAtTheOpeningSize() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A field's frame and margins take fewer than 10 pixels.
        const auto showsWhole = [](const QWidget& field, const QString& text) {
            return field.width() >= field.fontMetrics().horizontalAdvance(text) + 10;
        };
        for (QLineEdit* field : {TCV(EditSwitchBeforeTX), TCV(EditSwitchAfterTX)})
            QVERIFY2(
                showsWhole(*field, field->text()),
                qPrintable(QStringLiteral("%1: %2 px").arg(field->text()).arg(field->width())));
        TCV(ComComboBoxTcvr)->setEditText(QStringLiteral("ttyUSB0"));
        QLineEdit& port = *TCV(ComComboBoxTcvr)->lineEdit();
        QVERIFY2(showsWhole(port, port.text()), qPrintable(QString::number(port.width())));
        QCOMPARE(TCV(ComComboBoxTcvr)->toolTip(), QStringLiteral("/dev/ttyUSB0"));
        const QString path =
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        TCV(ComComboBoxTcvr)->setEditText(path);
        QCOMPARE(TCV(ComComboBoxTcvr)->toolTip(), path);
    }

    void aRealTs2000AnswersAndSwitches() {
        line = std::make_unique<PtyPair>();
        if (!line->start())
            QSKIP(qPrintable(line->whyNot()));
        Ts2000Emulator radio;
        if (!radio.start(line->farEndPath(), line->programEnd()))
            QSKIP(qPrintable(radio.whyNot()));
        TCV(ComComboBoxTcvr)->setEditText(line->programEnd());
        QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("ID019;"), kLimitMs);
        QCOMPARE(radio.ptt(), QStringLiteral("0"));
        QTest::mouseClick(TCV(ButtonSwitchTxOn), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(radio.ptt(), QStringLiteral("1"), kLimitMs);
        QTest::mouseClick(TCV(ButtonSwitchTXBack), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(radio.ptt(), QStringLiteral("0"), kLimitMs);
        QVERIFY(TestApplication::instance().errors.isEmpty());
        qInfo() << "emulator log:" << TCV(MemoTcvr)->toPlainText();

        // With "auto", a send keys the radio and leaves it in receive when it has been keyed.
        keySilently();
        _BrenoxSetKeyerValue("wpm", 20);
        window->preSendSwitch();
        putText("paris paris");
        QTRY_COMPARE_WITH_TIMEOUT(radio.ptt(), QStringLiteral("1"), kLimitMs);
        QVERIFY(_BrenoxKeyerBusy());
        QTRY_COMPARE_WITH_TIMEOUT(radio.ptt(), QStringLiteral("0"), kLimitMs);
        QCOMPARE(_BrenoxKeyerBusy(), 0);
        // The radio answered both switches back, by hand and after the send.
        QTRY_COMPARE_WITH_TIMEOUT(logLines(*window).count(QStringLiteral("RX0;")), 2, kLimitMs);
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }
};

MARLEK_TEST_MAIN(TransceiverWindowTest)
#include "TransceiverWindowTest.moc"
