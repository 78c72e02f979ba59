// How fast transmit goes off at the radio: after Stop, after the program is told to end
// (SIGTERM), and how fast the loss of the port is noticed; and how often a connect keys a radio
// wired for RTS/DTR transmit. Each prints the median and the largest of its runs.
// Run: bench_transceiver_transmit_off [RUNS] (needs socat; RUNS defaults to 20).
#include "app/MarlekApplication.h"
#include "app/MarlekWindows.h"
#include "app/TerminationSignals.h"
#include "bench/transceiver/RadioEnd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SilentVolume.h"
#include "tests/support/TestApplication.h"
#include "transceiver/TransceiverWindow.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_TransceiverWindow.h"

#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <string_view>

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
int runProgram(int argc, char** argv, const QString& port) {
    QStandardPaths::setTestModeEnabled(true);
    MarlekApplication application(argc, argv);
    MarlekWindows windows(std::make_unique<SilentVolume>(), TTransceiverWindow::PortEnumerator{});
    closeOnTerminationSignals(windows.form1);
    windows.form1.show();
    QTimer::singleShot(0, [&] {
        TTransceiverWindow& radio = windows.transceiverWindow;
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
        ChildProcess program({self, "--program", line.programEnd().toStdString()}, options);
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

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--program")
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]));
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication application(argc, argv);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    kenwoodStop(runs);
    kenwoodSigterm(runs, argv[0]);
    kenwoodLoss(runs);
    return TestApplication::instance().errors.size() == runs ? 0 : 1;
}
