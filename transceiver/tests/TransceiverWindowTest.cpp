#include "tests/support/TestApplication.h"
#include "transceiver/Unit3.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_Unit3.h"

#include <QLocale>
#include <QTextBlock>

#define TCV(name) FORM_CONTROL(*window, TTransceiverWindow, name)

namespace {

constexpr int kLimitMs = 20000;

QStringList logLines(const TTransceiverWindow& window) {
    return FORM_CONTROL(window, TTransceiverWindow, MemoTcvr)->toPlainText().split(QChar(u'\n'));
}

QString lastLogLine(const TTransceiverWindow& window) {
    return FORM_CONTROL(window, TTransceiverWindow, MemoTcvr)->document()->lastBlock().text();
}

} // namespace

class TransceiverWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTransceiverWindow> window;
    std::unique_ptr<PtyPair> line;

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
        window = std::make_unique<TTransceiverWindow>(nullptr, [] {
            return QStringList{QStringLiteral("ttyS0"), QStringLiteral("COM2"),
                               QStringLiteral("COM10"), QStringLiteral("COM1")};
        });
    }
    void cleanup() {
        window.reset();
        line.reset();
    }

    void startsHiddenWithTheDesignValues() {
        QVERIFY(window->isHidden());
        QCOMPARE(window->windowTitle(), QStringLiteral("TransceiverWindow"));
        QCOMPARE(TCV(ComboBoxSelectTcvr)->currentText(), QStringLiteral("Kenwood"));
        QCOMPARE(TCV(ComboBoxSelectTcvr)->count(), 1);
        QStringList ports;
        for (int i = 0; i < TCV(ComComboBoxTcvr)->count(); ++i)
            ports.append(TCV(ComComboBoxTcvr)->itemText(i));
        QCOMPARE(ports, (QStringList{"COM1", "COM10", "COM2", "ttyS0"}));
        QCOMPARE(TCV(ComComboBoxTcvr)->currentText(), QStringLiteral("COM10"));
        QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
        QVERIFY(TCV(MemoTcvr)->toPlainText().isEmpty());
        QCOMPARE(TCV(CheckBoxSwitch)->text(), QStringLiteral("auto"));
        QVERIFY(TCV(CheckBoxSwitch)->isChecked());
        QCOMPARE(TCV(EditSwitchBeforeTX)->text(), QStringLiteral("TX;XT1;MD3;FL007007;"));
        QCOMPARE(TCV(EditSwitchBeforeTX)->toolTip(), QStringLiteral("command at begin"));
        QCOMPARE(TCV(EditSwitchAfterTX)->text(), QStringLiteral("RX;XT0;MD2;FL007007;"));
        QCOMPARE(TCV(EditSwitchAfterTX)->toolTip(), QStringLiteral("command at end"));
        QCOMPARE(TCV(ButtonSwitchTxOn)->text(), QStringLiteral("TX on"));
        QCOMPARE(TCV(ButtonSwitchTXBack)->text(), QStringLiteral("RX on"));
        QCOMPARE(TCV(EditSend)->text(), QStringLiteral("AI1;"));
        QCOMPARE(TCV(EditSend)->toolTip(), QStringLiteral("Send command after enter"));
        QVERIFY(!programPort().isOpen());
    }

    void withoutTheDesignPortNothingIsSelected() {
        TTransceiverWindow other(nullptr, [] { return QStringList{"ttyUSB1", "ttyUSB0"}; });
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
        // Entering the field sends what it holds; typing sends nothing until it is entered again
        // (tabbing in selects the text, so the typing replaces it).
        TCV(EditSend)->setFocus(Qt::TabFocusReason);
        QCOMPARE(readAtLeast(line->farEnd(), 4), QByteArray("AI1;"));
        QTest::keyClicks(TCV(EditSend), QStringLiteral("FA;"));
        TCV(MemoTcvr)->setFocus(Qt::TabFocusReason);
        TCV(EditSend)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("FA;"));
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
                 QStringList{QStringLiteral("Unable to open com port (Error: 2)")});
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
                 QStringList{QStringLiteral("Unable to open com port (Error: 13)")});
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
        for (int i = 0; i < kReplies; ++i)
            flood.append(QStringLiteral("FA%1;").arg(i, 11, 10, QChar(u'0')).toLatin1());
        QVERIFY(flood.size() >= 1000000);
        line->farEnd().write(flood);
        QTRY_COMPARE_WITH_TIMEOUT(TCV(MemoTcvr)->blockCount(), 1 + kReplies, 120000);
        const QTextDocument& log = *TCV(MemoTcvr)->document();
        QCOMPARE(log.findBlockByNumber(1).text(), QStringLiteral("FA00000000000;"));
        QCOMPARE(log.findBlockByNumber(4712).text(), QStringLiteral("FA00000004711;"));
        QCOMPARE(log.lastBlock().text(), QStringLiteral("FA00000074999;"));
        QVERIFY(window->TcvrRxPending.empty());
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
        const QString odd = TCV(MemoTcvr)->document()->findBlockByNumber(1).text();
        QCOMPARE(odd, QString::fromLatin1(everyByte + ";"));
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
    }
};

MARLEK_TEST_MAIN(TransceiverWindowTest)
#include "TransceiverWindowTest.moc"
