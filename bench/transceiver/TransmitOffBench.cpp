// How fast transmit goes off at the radio: after Stop, after the program is told to end
// (SIGTERM), and how fast the loss of the port is noticed; and how often a connect keys a radio
// wired for RTS/DTR transmit. Each prints the median and the largest of its runs.
// Radios: a fake one on a pty for the text commands, Hamlib's dummy radio behind rigctld (its
// transmit state read back through Hamlib's own API, model "Hamlib NET rigctl"), and for the
// modem lines Hamlib's TS-2000 driver on the modem-line shim with a fake TS-2000 behind it.
// Run: bench_transceiver_transmit_off [RUNS [kenwood|hamlib|lines]] (needs socat and
// libhamlib-utils; RUNS defaults to 20, the connects to at least 100; all parts by default).
#include "app/MarlekApplication.h"
#include "app/MarlekWindows.h"
#include "app/TerminationSignals.h"
#include "bench/transceiver/RadioEnd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "tests/support/modemshim/ModemShim.h"
#include "transceiver/RigLink.h"
#include "transceiver/TransceiverWindow.h"
#include "transceiver/tests/support/RigPeers.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_TransceiverWindow.h"

#include <hamlib/rig.h>

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

const QByteArray kTxOn("TX;XT1;MD3;FL007007;");
const QByteArray kRxOn("RX;");

double msBetween(std::int64_t fromNs, std::int64_t toNs) {
    return static_cast<double>(toNs - fromNs) / 1e6;
}

void print(const char* what, const Spread& spread, const char* unit = "ms") {
    std::printf("%-58s median %8.3f %s  max %8.3f %s  (%d runs)\n", what, spread.median, unit,
                spread.max, unit, spread.count);
    std::fflush(stdout);
}

// The program as its main() starts it, connected to the radio at `port` and switched to
// transmit with "TX on"; a termination signal ends it.
int runProgram(int argc, char** argv, const QString& port, const QString& model) {
    QStandardPaths::setTestModeEnabled(true);
    MarlekApplication application(argc, argv);
    MarlekWindows windows(std::make_unique<SilentVolume>(), TTransceiverWindow::PortEnumerator{});
    closeOnTerminationSignals(windows.form1);
    windows.form1.show();
    QTimer::singleShot(0, [&] {
        TTransceiverWindow& radio = windows.transceiverWindow;
        QComboBox* type = FORM_CONTROL(radio, TTransceiverWindow, ComboBoxSelectTcvr);
        type->setCurrentIndex(type->findText(model));
        FORM_CONTROL(radio, TTransceiverWindow, ComComboBoxTcvr)->setEditText(port);
        radio.ButtonConnectClick();
        radio.ButtonSwitchTxOnClick();
    });
    return application.exec();
}

std::unique_ptr<TTransceiverWindow> connectedWindow(const QString& port, RadioEnd& radio) {
    auto window = std::make_unique<TTransceiverWindow>(
        nullptr, TTransceiverWindow::PortEnumerator{}, [] { return false; });
    FORM_CONTROL(*window, TTransceiverWindow, CheckBoxSwitch)->setChecked(true);
    FORM_CONTROL(*window, TTransceiverWindow, ComComboBoxTcvr)->setEditText(port);
    const std::size_t from = radio.received();
    window->ButtonConnectClick();
    if (!radio.arrival("ID;", from))
        qFatal("the radio never got ID;");
    return window;
}

// Stop with "auto" on: the "RX on" command at once.
void kenwoodStop(int runs) {
    PtyPair line;
    if (!line.start())
        qFatal("%s", qPrintable(line.whyNot()));
    RadioEnd radio(line.farEndPath());
    auto window = connectedWindow(line.programEnd(), radio);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        std::size_t from = radio.received();
        window->ButtonSwitchTxOnClick();
        if (!radio.arrival(kTxOn, from))
            qFatal("the radio never got TX on");
        from = radio.received();
        const std::int64_t stopped = monotonicNs();
        window->keyingStopped();
        const auto off = radio.arrival(kRxOn, from);
        if (!off)
            qFatal("the radio never got RX on");
        ms.push_back(msBetween(stopped, *off));
    }
    print("Kenwood text commands: Stop to RX; at the radio", spreadOf(ms));
}

// SIGTERM to the program with the radio in transmit.
void kenwoodSigterm(int runs, const char* self) {
    PtyPair line;
    if (!line.start())
        qFatal("%s", qPrintable(line.whyNot()));
    RadioEnd radio(line.farEndPath());
    QTemporaryDir state;
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        std::size_t from = radio.received();
        ChildOptions options;
        options.environment = {"QT_QPA_PLATFORM=offscreen",
                               "XDG_STATE_HOME=" + state.path().toStdString()};
        ChildProcess program({self, "--program", line.programEnd().toStdString(), "Kenwood"},
                             options);
        if (!program.started() || !radio.arrival(kTxOn, from, 30000))
            qFatal("the program did not switch the radio to transmit");
        from = radio.received();
        const std::int64_t signalled = monotonicNs();
        ::kill(program.pid(), SIGTERM);
        const auto off = radio.arrival(kRxOn, from);
        if (!off)
            qFatal("the radio never got RX on after SIGTERM");
        ms.push_back(msBetween(signalled, *off));
        if (!exitedCleanly(program.wait()))
            qFatal("the program did not end cleanly");
    }
    print("Kenwood text commands: SIGTERM to RX; at the radio", spreadOf(ms));
}

// The line goes away while the radio transmits: over text commands transmit cannot be switched
// off any more; what counts is how soon the window closes the radio and says so.
void kenwoodLoss(int runs) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        PtyPair line;
        if (!line.start())
            qFatal("%s", qPrintable(line.whyNot()));
        RadioEnd radio(line.farEndPath());
        auto window = connectedWindow(line.programEnd(), radio);
        const std::size_t from = radio.received();
        window->ButtonSwitchTxOnClick();
        if (!radio.arrival(kTxOn, from))
            qFatal("the radio never got TX on");
        auto* connect = FORM_CONTROL(*window, TTransceiverWindow, ButtonConnect);
        const std::int64_t lost = monotonicNs();
        line.kill();
        while (connect->text() != QStringLiteral("Connect"))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ms.push_back(msBetween(lost, monotonicNs()));
    }
    print("Kenwood text commands: line lost to radio closed, reported", spreadOf(ms));
}

// Hamlib's view of the dummy radio behind rigctld: its transmit state, asked over its own
// connection as often as it answers.
class PttReader {
public:
    explicit PttReader(const QString& address) : rig_(rig_init(RIG_MODEL_NETRIGCTL)) {
        rig_set_conf(rig_, rig_token_lookup(rig_, "rig_pathname"), address.toLatin1().constData());
        // Hamlib answers from its cache for half a second by default: the radio itself is asked.
        rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
        if (rig_open(rig_) != RIG_OK)
            qFatal("cannot reach rigctld at %s", qPrintable(address));
    }
    ~PttReader() {
        rig_close(rig_);
        rig_cleanup(rig_);
    }
    // When the radio was first seen with transmit `on`, the window's events handled meanwhile.
    std::int64_t waitFor(bool on, int limitMs = 10000) {
        const std::int64_t giveUp = monotonicNs() + std::int64_t{limitMs} * 1000000;
        while (monotonicNs() < giveUp) {
            ptt_t ptt = RIG_PTT_OFF;
            if (rig_get_ptt(rig_, RIG_VFO_CURR, &ptt) == RIG_OK && (ptt != RIG_PTT_OFF) == on)
                return monotonicNs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        qFatal("the dummy radio never switched transmit %s", on ? "on" : "off");
    }

private:
    RIG* rig_;
};

// Hamlib's dummy radio behind rigctld, reached as "Hamlib NET rigctl": Stop after "TX on", and
// SIGTERM to the program with transmit on.
void hamlibStopAndSigterm(int runs, const char* self) {
    rig_set_debug(RIG_DEBUG_NONE);
    DummyRigDaemon daemon;
    if (!daemon.start())
        qFatal("%s", qPrintable(daemon.whyNot()));
    PttReader radio(daemon.address());
    {
        auto window = std::make_unique<TTransceiverWindow>(
            nullptr, TTransceiverWindow::PortEnumerator{}, [] { return false; });
        QComboBox* type = FORM_CONTROL(*window, TTransceiverWindow, ComboBoxSelectTcvr);
        type->setCurrentIndex(type->findText(QStringLiteral("Hamlib NET rigctl")));
        FORM_CONTROL(*window, TTransceiverWindow, ComComboBoxTcvr)->setEditText(daemon.address());
        FORM_CONTROL(*window, TTransceiverWindow, CheckBoxSwitch)->setChecked(true);
        window->ButtonConnectClick();
        std::vector<double> ms;
        for (int run = 0; run < runs; ++run) {
            window->ButtonSwitchTxOnClick();
            radio.waitFor(true);
            const std::int64_t stopped = monotonicNs();
            window->keyingStopped();
            ms.push_back(msBetween(stopped, radio.waitFor(false)));
        }
        print("Hamlib dummy radio via rigctld: Stop to transmit off", spreadOf(ms));
    }
    QTemporaryDir state;
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        ChildOptions options;
        options.environment = {"QT_QPA_PLATFORM=offscreen",
                               "XDG_STATE_HOME=" + state.path().toStdString()};
        ChildProcess program(
            {self, "--program", daemon.address().toStdString(), "Hamlib NET rigctl"}, options);
        if (!program.started())
            qFatal("the program did not start");
        radio.waitFor(true, 30000);
        const std::int64_t signalled = monotonicNs();
        ::kill(program.pid(), SIGTERM);
        ms.push_back(msBetween(signalled, radio.waitFor(false)));
        if (!exitedCleanly(program.wait()))
            qFatal("the program did not end cleanly");
    }
    print("Hamlib dummy radio via rigctld: SIGTERM to transmit off", spreadOf(ms));
}

// How long RTS and DTR were up after each open, from the system's raise at the open to the
// change that had both down: the program's lowering, or the close.
std::vector<double> keyLinesUpMs(const std::vector<modemshim_event>& events) {
    constexpr uint32_t keyLines = TIOCM_RTS | TIOCM_DTR;
    std::vector<double> ms;
    std::optional<std::int64_t> upSince;
    for (const modemshim_event& e : events) {
        if (e.cause == MODEMSHIM_OPEN && (e.lines & keyLines) != 0 && !upSince)
            upSince = e.monotonicNs;
        else if (upSince && (e.lines & keyLines) == 0) {
            ms.push_back(msBetween(*upSince, e.monotonicNs));
            upSince.reset();
        }
    }
    return ms;
}

void printLines(const char* what, const std::vector<double>& ms) {
    const auto longer = [&ms](double limit) {
        return std::count_if(ms.begin(), ms.end(), [limit](double t) { return t > limit; });
    };
    const Spread spread = spreadOf(ms);
    std::printf("%-58s up median %8.3f ms  max %8.3f ms  >1 ms: %ld  >10 ms: %ld  (%d connects)\n",
                what, spread.median, spread.max, longer(1), longer(10), spread.count);
    std::fflush(stdout);
}

// Connects `count` times with `connect` (which opens, talks to the radio and closes) and
// prints how long the key lines stayed up after each connect's opens (the longest of them where
// a connect opens the port more than once).
template <class Connect>
void connects(ModemShim& shim, const char* what, int count, Connect connect) {
    std::vector<double> longest;
    for (int n = 0; n < count; ++n) {
        const std::size_t first = shim.log().size();
        connect();
        const std::vector<modemshim_event> all = shim.log();
        const std::vector<double> ms =
            keyLinesUpMs({all.begin() + static_cast<std::ptrdiff_t>(first), all.end()});
        longest.push_back(ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
    }
    printLines(what, longest);
}

// In a child with the modem-line shim preloaded: spurious transmit at connect, ours and the
// peers', and the time from a lost adapter to RTS down with a radio keyed by RTS.
int measureLines(int argc, char** argv, int count) {
    QStandardPaths::setTestModeEnabled(true);
    TestApplication application(argc, argv);
    rig_set_debug(RIG_DEBUG_NONE);
    QTemporaryDir folder;
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    {
        ModemShim shim(folder.filePath(QStringLiteral("a")).toStdString());
        QDir().mkpath(folder.filePath(QStringLiteral("a")));
        if (!shim.start())
            qFatal("%s", shim.whyNot().c_str());
        const QString device = QString::fromStdString(shim.device());
        RadioEnd far(QString::fromStdString(shim.farEnd()));
        auto window = std::make_unique<TTransceiverWindow>(
            nullptr, TTransceiverWindow::PortEnumerator{}, [] { return false; });
        FORM_CONTROL(*window, TTransceiverWindow, ComComboBoxTcvr)->setEditText(device);
        connects(shim, "Kenwood text commands: connect, ID;, disconnect", count, [&] {
            const std::size_t from = far.received();
            window->ButtonConnectClick();
            if (!far.arrival("ID;", from))
                qFatal("no ID;");
            window->ButtonConnectClick();
        });
        connects(shim, "peer: plain QSerialPort open, ID;, close", count, [&] {
            const std::size_t from = far.received();
            QSerialPort port(device);
            port.setBaudRate(4800);
            if (!port.open(QIODevice::ReadWrite))
                qFatal("cannot open %s", qPrintable(device));
            port.write("ID;");
            port.waitForBytesWritten(1000);
            if (!far.arrival("ID;", from))
                qFatal("no ID;");
            port.close();
        });
    }
    {
        ModemShim shim(folder.filePath(QStringLiteral("b")).toStdString());
        QDir().mkpath(folder.filePath(QStringLiteral("b")));
        if (!shim.start())
            qFatal("%s", shim.whyNot().c_str());
        const QString device = QString::fromStdString(shim.device());
        FakeRadio radio(QString::fromStdString(shim.farEnd()), FakeRadio::Speaks::Kenwood);
        transceiver::RigLink link(nullptr);
        QSignalSpy opened(&link, &transceiver::RigLink::opened);
        QSignalSpy closed(&link, &transceiver::RigLink::closed);
        connects(shim, "Hamlib TS-2000 driver (RigLink): open, close", count, [&] {
            const qsizetype before = opened.size();
            link.open(2014, device, {});
            if (!QTest::qWaitFor([&] { return opened.size() > before; }, 20000))
                qFatal("the TS-2000 did not open");
            const qsizetype closes = closed.size();
            link.close();
            if (!QTest::qWaitFor([&] { return closed.size() > closes; }, 20000))
                qFatal("the TS-2000 did not close");
        });
        ChildOptions quiet;
        quiet.environment = shim.environment();
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        connects(shim, "peer: rigctl -m 2014 (TS-2000) reading the frequency", count, [&] {
            quiet.output = quiet.error = devNull;
            ChildProcess rigctl({"rigctl", "-m", "2014", "-r", shim.device(), "-s", "4800", "f"},
                                quiet);
            if (!exitedCleanly(rigctl.wait()))
                qFatal("rigctl failed");
        });
        ::close(devNull);
    }
    std::vector<double> lossMs;
    for (int run = 0; run < std::min(count, 20); ++run) {
        const QString name = folder.filePath(QStringLiteral("loss%1").arg(run));
        QDir().mkpath(name);
        ModemShim shim(name.toStdString());
        if (!shim.start())
            qFatal("%s", shim.whyNot().c_str());
        auto radio = std::make_unique<FakeRadio>(QString::fromStdString(shim.farEnd()),
                                                 FakeRadio::Speaks::Kenwood);
        transceiver::RigLink link(nullptr);
        QSignalSpy opened(&link, &transceiver::RigLink::opened);
        QSignalSpy lost(&link, &transceiver::RigLink::lost);
        transceiver::RadioSettings settings;
        settings.transmit = transceiver::TransmitSwitch::Rts;
        link.open(2014, QString::fromStdString(shim.device()), settings);
        if (!QTest::qWaitFor([&] { return opened.size() == 1; }, 20000))
            qFatal("the TS-2000 did not open");
        link.setTransmit(true);
        if (!QTest::qWaitFor([&] { return shim.rts(); }, 20000))
            qFatal("RTS never went up");
        const std::int64_t unplugged = monotonicNs();
        shim.unplug(EIO);
        shim.killFarEnd();
        while (shim.rts())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::vector<modemshim_event> events = shim.log();
        lossMs.push_back(msBetween(unplugged, events.back().monotonicNs));
        if (!QTest::qWaitFor([&] { return lost.size() == 1; }, 20000))
            qFatal("the loss was not reported");
        radio.reset();
    }
    print("Hamlib TS-2000, transmit by RTS: adapter lost to RTS down", spreadOf(lossMs));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--program")
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]),
                          QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::string_view(argv[1]) == "--lines")
        return measureLines(argc, argv, std::max(1, std::atoi(argv[2])));
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication application(argc, argv);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string_view part = argc > 2 ? argv[2] : "";
    if (part.empty() || part == "kenwood") {
        kenwoodStop(runs);
        kenwoodSigterm(runs, argv[0]);
        kenwoodLoss(runs);
    }
    if (part.empty() || part == "hamlib")
        hamlibStopAndSigterm(runs, argv[0]);
    if (!part.empty() && part != "lines")
        return 0;
    // The modem lines need the shim preloaded: measured by a child that has it.
    ModemShim shim(state.path().toStdString() + "/shim");
    QDir().mkpath(state.filePath(QStringLiteral("shim")));
    if (!shim.start())
        qFatal("%s", shim.whyNot().c_str());
    ChildOptions options;
    options.environment = shim.environment();
    ChildProcess lines({argv[0], "--lines", std::to_string(std::max(runs, 100))}, options);
    return exitedCleanly(lines.wait()) ? 0 : 1;
}
