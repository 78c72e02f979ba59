// Every send first switches the radio to transmit when "auto" is ticked: the main window and the
// transceiver window wired together as the program wires them, against a real pty.
#include "app/MarlekWindows.h"
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/SoundEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_TransceiverWindow.h"
#include "ui_Unit1.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

namespace {
constexpr int kLimitMs = 20000;

// The real keyer on its silent clock, fast enough for short tests.
void keySilently() {
    brenoxex::Exchange::instance().useEngine(
        std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{false, nullptr}));
    _BrenoxExchangeInit(1);
    _BrenoxSetKeyerValue("wpm", 60);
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

    void autoSwitchesTheRadioBeforeAnythingReachesTheKeyer() {
        startLine();
        brenoxex::holdKeying();
        TForm1& form = openWindows();
        connectAndTakeId();
        QList<std::size_t> keyerSizeAtEachByte;
        connect(&programPort(), &QSerialPort::bytesWritten, this,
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
        connect(&programPort(), &QSerialPort::bytesWritten, this, [&] {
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

MARLEK_TEST_MAIN(SendSwitchTest)
#include "SendSwitchTest.moc"
