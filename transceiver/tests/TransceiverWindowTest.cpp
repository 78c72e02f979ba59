#include "app/Unit1.h"
#include "app/tests/support/SilentVolume.h"
#include "app/tests/support/TestApplication.h"
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/brenoxex.h"
#include "transceiver/Unit3.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_Unit1.h"
#include "ui_Unit3.h"

#include <QLocale>
#include <QTextBlock>

namespace {

constexpr int kLimitMs = 20000;

QStringList logLines(const TTransceiverWindow& window) {
    return window.ui->MemoTcvr->toPlainText().split(QChar(u'\n'));
}

QString lastLogLine(const TTransceiverWindow& window) {
    return window.ui->MemoTcvr->document()->lastBlock().text();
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
        window->ui->ComComboBoxTcvr->setEditText(line->programEnd());
    }
    // Connects and takes the "ID;" that goes out with it off the line.
    void connectAndTakeId() {
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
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
        const auto& ui = *window->ui;
        QCOMPARE(ui.ComboBoxSelectTcvr->currentText(), QStringLiteral("Kenwood"));
        QCOMPARE(ui.ComboBoxSelectTcvr->count(), 1);
        QStringList ports;
        for (int i = 0; i < ui.ComComboBoxTcvr->count(); ++i)
            ports.append(ui.ComComboBoxTcvr->itemText(i));
        QCOMPARE(ports, (QStringList{"COM1", "COM10", "COM2", "ttyS0"}));
        QCOMPARE(ui.ComComboBoxTcvr->currentText(), QStringLiteral("COM10"));
        QCOMPARE(ui.ButtonConnect->text(), QStringLiteral("Connect"));
        QVERIFY(ui.MemoTcvr->toPlainText().isEmpty());
        QCOMPARE(ui.CheckBoxSwitch->text(), QStringLiteral("auto"));
        QVERIFY(ui.CheckBoxSwitch->isChecked());
        QCOMPARE(ui.EditSwitchBeforeTX->text(), QStringLiteral("TX;XT1;MD3;FL007007;"));
        QCOMPARE(ui.EditSwitchBeforeTX->toolTip(), QStringLiteral("command at begin"));
        QCOMPARE(ui.EditSwitchAfterTX->text(), QStringLiteral("RX;XT0;MD2;FL007007;"));
        QCOMPARE(ui.EditSwitchAfterTX->toolTip(), QStringLiteral("command at end"));
        QCOMPARE(ui.ButtonSwitchTxOn->text(), QStringLiteral("TX on"));
        QCOMPARE(ui.ButtonSwitchTXBack->text(), QStringLiteral("RX on"));
        QCOMPARE(ui.EditSend->text(), QStringLiteral("AI1;"));
        QCOMPARE(ui.EditSend->toolTip(), QStringLiteral("Send command after enter"));
        QVERIFY(!programPort().isOpen());
    }

    void withoutTheDesignPortNothingIsSelected() {
        TTransceiverWindow other(nullptr, [] { return QStringList{"ttyUSB1", "ttyUSB0"}; });
        QCOMPARE(other.ui->ComComboBoxTcvr->count(), 2);
        QCOMPARE(other.ui->ComComboBoxTcvr->itemText(0), QStringLiteral("ttyUSB0"));
        QCOMPARE(other.ui->ComComboBoxTcvr->currentIndex(), -1);
        QVERIFY(other.ui->ComComboBoxTcvr->currentText().isEmpty());
    }

    void connectStampsTheLogAndAsksForTheId() {
        startLine();
        const QString dayBefore = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
        const QString dayAfter = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        QCOMPARE(window->ui->ButtonConnect->text(), QStringLiteral("Disconnect"));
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
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
        QCOMPARE(window->ui->ButtonConnect->text(), QStringLiteral("Connect"));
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
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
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
        window->ui->EditSwitchBeforeTX->setText(QStringLiteral("TX;\u00C4\u0101"));
        QTest::mouseClick(window->ui->ButtonSwitchTxOn, Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 5), QByteArray("TX;\xC4\x01", 5));
        QTest::mouseClick(window->ui->ButtonSwitchTXBack, Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 20), QByteArray("RX;XT0;MD2;FL007007;"));
        // Entering the field sends what it holds; typing sends nothing until it is entered again
        // (tabbing in selects the text, so the typing replaces it).
        window->ui->EditSend->setFocus(Qt::TabFocusReason);
        QCOMPARE(readAtLeast(line->farEnd(), 4), QByteArray("AI1;"));
        QTest::keyClicks(window->ui->EditSend, QStringLiteral("FA;"));
        window->ui->MemoTcvr->setFocus(Qt::TabFocusReason);
        window->ui->EditSend->setFocus(Qt::MouseFocusReason);
        QCOMPARE(readAtLeast(line->farEnd(), 3), QByteArray("FA;"));
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void sendsWhileDisconnectedAreSkipped() {
        startLine();
        QTest::mouseClick(window->ui->ButtonSwitchTxOn, Qt::LeftButton);
        QTest::mouseClick(window->ui->ButtonSwitchTXBack, Qt::LeftButton);
        window->EditSendEnter();
        QVERIFY(TestApplication::instance().errors.isEmpty());
        // The first bytes ever on the line are those of the connect.
        connectAndTakeId();
    }

    void openingAMissingPortFailsAndStaysDisconnected() {
        window->ui->ComComboBoxTcvr->setEditText(QStringLiteral("/nonexistent/ttyNowhere"));
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors,
                 QStringList{QStringLiteral("Unable to open com port (Error: 2)")});
        QCOMPARE(window->ui->ButtonConnect->text(), QStringLiteral("Connect"));
        QVERIFY(window->ui->MemoTcvr->toPlainText().isEmpty());
        QVERIFY(!programPort().isOpen());
    }

    void openingABusyPortFailsAndStaysDisconnected() {
        startLine();
        QSerialPort other(line->programEnd());
        QVERIFY(other.open(QIODevice::ReadWrite));
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
        QCOMPARE(TestApplication::instance().errors,
                 QStringList{QStringLiteral("Unable to open com port (Error: 13)")});
        QCOMPARE(window->ui->ButtonConnect->text(), QStringLiteral("Connect"));
        QVERIFY(window->ui->MemoTcvr->toPlainText().isEmpty());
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
        window->ui->CheckBoxSwitch->setChecked(false);
        window->ui->EditSwitchBeforeTX->setText(QStringLiteral("TX1;"));
        window->ui->EditSend->setText(QStringLiteral("FA;"));
        const QString log = window->ui->MemoTcvr->toPlainText();
        QVERIFY(window->close());
        QVERIFY(window->isHidden());
        QVERIFY(!programPort().isOpen());
        QCOMPARE(window->ui->ButtonConnect->text(), QStringLiteral("Connect"));
        window->show();
        QCOMPARE(window->ui->MemoTcvr->toPlainText(), log);
        QVERIFY(!window->ui->CheckBoxSwitch->isChecked());
        QCOMPARE(window->ui->EditSwitchBeforeTX->text(), QStringLiteral("TX1;"));
        QCOMPARE(window->ui->EditSend->text(), QStringLiteral("FA;"));
        QCOMPARE(window->ui->EditSwitchAfterTX->text(), QStringLiteral("RX;XT0;MD2;FL007007;"));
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
        QTRY_COMPARE_WITH_TIMEOUT(window->ui->MemoTcvr->blockCount(), 1 + kReplies, 120000);
        const QTextDocument& log = *window->ui->MemoTcvr->document();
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
        const QString odd = window->ui->MemoTcvr->document()->findBlockByNumber(1).text();
        QCOMPARE(odd, QString::fromLatin1(everyByte + ";"));
    }

    void autoSwitchesTheRadioBeforeAnythingReachesTheKeyer() {
        startLine();
        brenoxex::holdKeying();
        TForm1 form(std::make_unique<SilentVolume>());
        form.connectPeers(nullptr, window.get());
        connectAndTakeId();
        QList<std::size_t> keyerSizeAtEachByte;
        connect(&programPort(), &QSerialPort::bytesWritten, this,
                [&] { keyerSizeAtEachByte.append(brenoxex::Exchange::instance().transmitSize()); });
        form.ui->SpinEdit1->setValue(5);
        form.ui->EditSym->setText(QStringLiteral("ab"));
        QTest::mouseClick(form.ui->ButtonStart5, Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 20), QByteArray("TX;XT1;MD3;FL007007;"));
        QCOMPARE(keyerSizeAtEachByte, QList<std::size_t>(20, 0));
        QCOMPARE(drainTransmit().size(), 38);

        // Field 3 switches too; with "auto" off nothing goes out.
        form.ui->Memo1->setPlainText(QStringLiteral("abc"));
        QTest::mouseClick(form.ui->ButtonStart3, Qt::LeftButton);
        QCOMPARE(readAtLeast(line->farEnd(), 20), QByteArray("TX;XT1;MD3;FL007007;"));
        QCOMPARE(drainTransmit(), QStringLiteral("abc"));
        window->ui->CheckBoxSwitch->setChecked(false);
        keyerSizeAtEachByte.clear();
        form.ui->EditSym2->setText(QStringLiteral("x"));
        QTest::mouseClick(form.ui->ButtonStart2, Qt::LeftButton);
        QVERIFY(!drainTransmit().isEmpty());
        QVERIFY(keyerSizeAtEachByte.isEmpty());
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void autoWhileDisconnectedStillSends() {
        brenoxex::holdKeying();
        TForm1 form(std::make_unique<SilentVolume>());
        form.connectPeers(nullptr, window.get());
        form.ui->Memo1->setPlainText(QStringLiteral("ab"));
        QTest::mouseClick(form.ui->ButtonStart3, Qt::LeftButton);
        QCOMPARE(drainTransmit(), QStringLiteral("ab"));
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    void aLineThatGoesAwayMidCommandEndsTheSendBeforeTheKeyer() {
        startLine();
        brenoxex::holdKeying();
        TForm1 form(std::make_unique<SilentVolume>());
        form.connectPeers(nullptr, window.get());
        connectAndTakeId();
        // Pull the line after the first byte of the switch.
        int bytesWritten = 0;
        connect(&programPort(), &QSerialPort::bytesWritten, this, [&] {
            if (++bytesWritten == 1)
                line->kill();
        });
        form.ui->Memo1->setPlainText(QStringLiteral("abc"));
        form.ui->CheckBoxIncEnd->setChecked(true);
        const QString status = form.statusText();
        QTest::mouseClick(form.ui->ButtonStart3, Qt::LeftButton);
        const QStringList errors = TestApplication::instance().errors;
        QCOMPARE(errors.size(), 1);
        static const QRegularExpression writeFailed(
            QStringLiteral("^WriteFile function failed \\(Error: [1-9][0-9]*\\)$"));
        QVERIFY2(writeFailed.match(errors[0]).hasMatch(), qPrintable(errors[0]));
        QCOMPARE(bytesWritten, 1);
        QCOMPARE(drainTransmit(), QString());
        QCOMPARE(form.ui->Memo1->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(form.statusText(), status);
        QVERIFY(programPort().isOpen());
        QCOMPARE(window->ui->ButtonConnect->text(), QStringLiteral("Disconnect"));
        // The user can still disconnect.
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
        QVERIFY(!programPort().isOpen());
    }

    void aRealTs2000AnswersAndSwitches() {
        line = std::make_unique<PtyPair>();
        if (!line->start())
            QSKIP(qPrintable(line->whyNot()));
        Ts2000Emulator radio;
        if (!radio.start(line->farEndPath(), line->programEnd()))
            QSKIP(qPrintable(radio.whyNot()));
        window->ui->ComComboBoxTcvr->setEditText(line->programEnd());
        QTest::mouseClick(window->ui->ButtonConnect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(*window), QStringLiteral("ID019;"), kLimitMs);
        QCOMPARE(radio.ptt(), QStringLiteral("0"));
        QTest::mouseClick(window->ui->ButtonSwitchTxOn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(radio.ptt(), QStringLiteral("1"), kLimitMs);
        QTest::mouseClick(window->ui->ButtonSwitchTXBack, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(radio.ptt(), QStringLiteral("0"), kLimitMs);
        QVERIFY(TestApplication::instance().errors.isEmpty());
        qInfo() << "emulator log:" << window->ui->MemoTcvr->toPlainText();
    }
};

MARLEK_TEST_MAIN(TransceiverWindowTest)
#include "TransceiverWindowTest.moc"
