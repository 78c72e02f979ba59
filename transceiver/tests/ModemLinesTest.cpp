// RTS and DTR of a radio's port, seen through the modem-line shim over a socat pty: low from the
// first moment of every open, and only the line chosen for transmit ever keys.
#include "tests/support/TestApplication.h"
#include "tests/support/modemshim/ModemShim.h"
#include "transceiver/RigLink.h"
#include "transceiver/TransceiverWindow.h"
#include "transceiver/tests/support/RigPeers.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_TransceiverWindow.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <optional>
#include <thread>

#define TCV(name) FORM_CONTROL(*window, TTransceiverWindow, name)

namespace {

constexpr int kCycles = 100;
constexpr int kLimitMs = 20000;
// Hamlib's model number of the Kenwood TS-2000, a radio on a serial line.
constexpr int kTs2000 = 2014;
constexpr uint32_t kKeyLines = TIOCM_RTS | TIOCM_DTR;
// Hamlib's own open lowers the lines only after a wait of 50 ms; lowered sooner than half of that,
// they were lowered by our guard. How soon is the benchmark's to measure, not this test's: a busy
// machine may stretch it.
constexpr qint64 kLongestUpNs = 25'000'000;

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString describe(const std::vector<modemshim_event>& events) {
    QStringList lines;
    for (const modemshim_event& e : events)
        lines.append(
            QStringLiteral("#%1 at %5 ms cause %2 lines %3 changed %4")
                .arg(e.sequence)
                .arg(e.cause)
                .arg(e.lines, 0, 16)
                .arg(e.changed, 0, 16)
                .arg(static_cast<double>(e.monotonicNs - events.front().monotonicNs) / 1e6));
    return lines.join(QStringLiteral("; "));
}

// The events of one open: the system raises the lines, and every change the program makes
// before its first byte arrives lowers them, until both are low. Returns how long they were up
// (ns), or -1 with `why` when they were not lowered in time.
qint64 keyLinesUpAfterOpen(const std::vector<modemshim_event>& events, qint64 firstByteNs,
                           QString& why) {
    if (events.empty() || events.front().cause != MODEMSHIM_OPEN ||
        (events.front().lines & kKeyLines) != kKeyLines) {
        why = QStringLiteral("no open that raised the lines: ") + describe(events);
        return -1;
    }
    for (std::size_t i = 1; i < events.size(); ++i) {
        const modemshim_event& e = events[i];
        if (e.cause != MODEMSHIM_PROGRAM || (e.changed & e.lines & kKeyLines) != 0) {
            why = QStringLiteral("a line raised or dropped otherwise: ") + describe(events);
            return -1;
        }
        if ((e.lines & kKeyLines) == 0) {
            if (e.monotonicNs >= firstByteNs) {
                why = QStringLiteral("lowered only after the first byte: ") + describe(events);
                return -1;
            }
            return e.monotonicNs - events.front().monotonicNs;
        }
    }
    why = QStringLiteral("never lowered: ") + describe(events);
    return -1;
}

// The longest time RTS or DTR stayed up after any open among `events` (the program's own opens
// of the port and its library's), until a change had both down; -1 with `why` when one open's
// lines were never lowered.
qint64 longestKeyLinesUpNs(const std::vector<modemshim_event>& events, QString& why) {
    qint64 longest = 0;
    std::optional<qint64> upSince;
    for (const modemshim_event& e : events) {
        if (e.cause == MODEMSHIM_OPEN && (e.lines & kKeyLines) != 0 && !upSince)
            upSince = e.monotonicNs;
        else if (upSince && (e.lines & kKeyLines) == 0) {
            longest = std::max(longest, e.monotonicNs - *upSince);
            upSince.reset();
        }
    }
    if (upSince) {
        why = QStringLiteral("never lowered: ") + describe(events);
        return -1;
    }
    return longest;
}

// When the fake radio first heard something, watched from a thread of its own.
class FirstHeard {
public:
    explicit FirstHeard(const FakeRadio& radio)
        : heardBefore_(radio.heard().size()), watcher_([this, &radio] {
              while (!stop_ && radio.heard().size() <= heardBefore_)
                  ::usleep(50);
              at_ = monotonicNs();
          }) {}
    ~FirstHeard() {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
    }
    // Waits for the first byte; its time.
    qint64 at() {
        if (watcher_.joinable())
            watcher_.join();
        return at_;
    }

private:
    const qsizetype heardBefore_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> at_{0};
    std::thread watcher_;
};

} // namespace

class ModemLinesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<ModemShim> shim;
    std::unique_ptr<QSerialPort> farEnd;

    void startShim() {
        if (!ModemShim::preloaded())
            QSKIP("the modem-line shim is not preloaded");
        folder = std::make_unique<QTemporaryDir>();
        shim = std::make_unique<ModemShim>(folder->path().toStdString());
        if (!shim->start())
            QSKIP(shim->whyNot().c_str());
    }
    void openFarEnd() {
        farEnd = std::make_unique<QSerialPort>(QString::fromStdString(shim->farEnd()));
        farEnd->setBaudRate(4800);
        QVERIFY(farEnd->open(QIODevice::ReadWrite));
    }
    std::vector<modemshim_event> eventsSince(std::size_t first) const {
        const std::vector<modemshim_event> all = shim->log();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
    }

private Q_SLOTS:
    void init() { TestApplication::instance().errors.clear(); }
    void cleanup() {
        farEnd.reset();
        shim.reset();
        folder.reset();
    }

    // The Kenwood link: in each of 100 connects both lines go low in the first change after the
    // open, before the "ID;" reaches the radio, and drop at the close.
    void kenwoodConnectsNeverRaiseTheLines() {
        startShim();
        openFarEnd();
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        auto window = std::make_unique<TTransceiverWindow>(
            nullptr, TTransceiverWindow::PortEnumerator{}, [] { return false; });
        TCV(ComComboBoxTcvr)->setEditText(QString::fromStdString(shim->device()));
        qint64 longestUpNs = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const std::size_t first = shim->log().size();
            QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
            QCOMPARE(readAtLeast(*farEnd, 3), QByteArray("ID;"));
            const qint64 idArrivedNs = monotonicNs();
            QVERIFY(!shim->rts() && !shim->dtr());
            QTest::mouseClick(TCV(ButtonConnect), Qt::LeftButton);
            QCOMPARE(TCV(ButtonConnect)->text(), QStringLiteral("Connect"));
            const std::vector<modemshim_event> events = eventsSince(first);
            QString why;
            const qint64 upNs = keyLinesUpAfterOpen(events, idArrivedNs, why);
            QVERIFY2(upNs >= 0, qPrintable(QStringLiteral("cycle %1: %2").arg(cycle).arg(why)));
            longestUpNs = std::max(longestUpNs, upNs);
            QCOMPARE(events.back().cause, MODEMSHIM_CLOSE);
            QCOMPARE(events.back().lines & kKeyLines, 0u);
        }
        qInfo("lines up after an open for at most %.3f ms", static_cast<double>(longestUpNs) / 1e6);
        QVERIFY(TestApplication::instance().errors.isEmpty());
    }

    // Hamlib's TS-2000 driver on the line: in each of 100 opens both lines are lowered before
    // the first command reaches the radio, at every open of the port (the guard's and Hamlib's
    // own) our guard lowers them long before Hamlib would, and they drop at the close.
    void hamlibSerialConnectsNeverRaiseTheLines() {
        startShim();
        FakeRadio radio(QString::fromStdString(shim->farEnd()), FakeRadio::Speaks::Kenwood);
        transceiver::RigLink link(nullptr);
        QSignalSpy opened(&link, &transceiver::RigLink::opened);
        QSignalSpy openFailed(&link, &transceiver::RigLink::openFailed);
        QSignalSpy closed(&link, &transceiver::RigLink::closed);
        qint64 longestUpNs = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const std::size_t first = shim->log().size();
            FirstHeard firstHeard(radio);
            link.open(kTs2000, QString::fromStdString(shim->device()), {});
            QTRY_COMPARE_WITH_TIMEOUT(opened.size() + openFailed.size(), cycle + 1, kLimitMs);
            QVERIFY2(openFailed.isEmpty(), qPrintable(openFailed.value(0).value(0).toString()));
            const qint64 heardAt = firstHeard.at();
            QVERIFY(!shim->rts() && !shim->dtr());
            link.close();
            QTRY_COMPARE_WITH_TIMEOUT(closed.size(), cycle + 1, kLimitMs);
            const std::vector<modemshim_event> events = eventsSince(first);
            QString why;
            const qint64 upNs = keyLinesUpAfterOpen(events, heardAt, why);
            QVERIFY2(upNs >= 0, qPrintable(QStringLiteral("cycle %1: %2").arg(cycle).arg(why)));
            const qint64 anyOpenUpNs = longestKeyLinesUpNs(events, why);
            QVERIFY2(anyOpenUpNs >= 0,
                     qPrintable(QStringLiteral("cycle %1: %2").arg(cycle).arg(why)));
            longestUpNs = std::max(longestUpNs, anyOpenUpNs);
            QVERIFY2(anyOpenUpNs <= kLongestUpNs,
                     qPrintable(QStringLiteral("cycle %1: a line up %2 ms after an open: %3")
                                    .arg(cycle)
                                    .arg(static_cast<double>(anyOpenUpNs) / 1e6)
                                    .arg(describe(events))));
            QCOMPARE(events.back().cause, MODEMSHIM_CLOSE);
        }
        qInfo("lines up after an open for at most %.3f ms", static_cast<double>(longestUpNs) / 1e6);
    }

    // Transmit by RTS or DTR raises that line alone and lowers it again; by CAT neither moves.
    void hamlibTransmitSwitchesTheChosenLine_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<uint>("keyed");
        QTest::newRow("RTS") << static_cast<int>(transceiver::TransmitSwitch::Rts)
                             << static_cast<uint>(TIOCM_RTS);
        QTest::newRow("DTR") << static_cast<int>(transceiver::TransmitSwitch::Dtr)
                             << static_cast<uint>(TIOCM_DTR);
        QTest::newRow("CAT") << static_cast<int>(transceiver::TransmitSwitch::Cat) << 0u;
    }
    void hamlibTransmitSwitchesTheChosenLine() {
        QFETCH(int, how);
        QFETCH(uint, keyed);
        startShim();
        FakeRadio radio(QString::fromStdString(shim->farEnd()), FakeRadio::Speaks::Kenwood);
        transceiver::RigLink link(nullptr);
        QSignalSpy opened(&link, &transceiver::RigLink::opened);
        QSignalSpy switched(&link, &transceiver::RigLink::transmitSwitched);
        transceiver::RadioSettings settings;
        settings.transmit = static_cast<transceiver::TransmitSwitch>(how);
        link.open(kTs2000, QString::fromStdString(shim->device()), settings);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kLimitMs);
        QCOMPARE(shim->lines() & kKeyLines, 0u);
        // The transmit line too is held low while the port opens: the radio receives.
        QString why;
        const qint64 upNs = longestKeyLinesUpNs(shim->log(), why);
        QVERIFY2(upNs >= 0 && upNs <= kLongestUpNs, qPrintable(why + describe(shim->log())));
        link.setTransmit(true);
        QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 1, kLimitMs);
        QCOMPARE(shim->lines() & kKeyLines, keyed);
        QCOMPARE(radio.transmitting(), keyed == 0);
        link.setTransmit(false);
        QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 2, kLimitMs);
        QCOMPARE(switched.at(1).at(0).toBool(), false);
        QCOMPARE(shim->lines() & kKeyLines, 0u);
        QVERIFY(!radio.transmitting());
    }

    // The adapter goes away while RTS keys the radio: its line ioctls fail and the device is
    // gone. The radio closes with one message naming the device, and the line is down.
    void hamlibPortRemovedWhileTransmittingByRts() {
        startShim();
        auto radio = std::make_unique<FakeRadio>(QString::fromStdString(shim->farEnd()),
                                                 FakeRadio::Speaks::Kenwood);
        transceiver::RigLink link(nullptr);
        QSignalSpy opened(&link, &transceiver::RigLink::opened);
        QSignalSpy switched(&link, &transceiver::RigLink::transmitSwitched);
        QSignalSpy lost(&link, &transceiver::RigLink::lost);
        QSignalSpy failed(&link, &transceiver::RigLink::failed);
        transceiver::RadioSettings settings;
        settings.transmit = transceiver::TransmitSwitch::Rts;
        const QString device = QString::fromStdString(shim->device());
        link.open(kTs2000, device, settings);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kLimitMs);
        link.setTransmit(true);
        QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 1, kLimitMs);
        QVERIFY(shim->rts());
        shim->unplug(EIO);
        shim->killFarEnd();
        radio.reset();
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, kLimitMs);
        QVERIFY(!link.isOpen());
        const QString message = lost.at(0).at(0).toString();
        QVERIFY2(message.contains(device), qPrintable(message));
        QTRY_VERIFY_WITH_TIMEOUT(!shim->rts() && !shim->dtr(), kLimitMs);
        QTest::qWait(2 * transceiver::RigLink::kPresenceCheckMs);
        QCOMPARE(lost.size(), 1);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    }
};

MARLEK_TEST_MAIN(ModemLinesTest)
#include "ModemLinesTest.moc"
