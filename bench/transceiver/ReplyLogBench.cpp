// How long the transceiver window takes to log replies that arrive over a pty, how long the event
// loop was kept from running meanwhile (the longest gap between two of its turns) and, for the
// floods, the process's resident memory at its highest. The peer is a bare port on the same pty
// that reads everything and logs nothing.
// Run: bench_transceiver_replies [FLOOD_MB] (needs socat; FLOOD_MB defaults to 100).
#include "bench/support/ProcessMemory.h"
#include "tests/support/TestApplication.h"
#include "transceiver/TransceiverWindow.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_TransceiverWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    double totalMs = 0;
    double longestStallMs = 0;
    double peakRssMb = 0;
};

QByteArray replies(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(QStringLiteral("FA%1;").arg(i, 11, 10, QChar(u'0')).toLatin1());
    return bytes;
}

// Runs the event loop until `done` holds, timing it, its longest stall and the memory.
template <class Done> Figures runUntil(Done done) {
    Figures figures;
    QElapsedTimer total;
    QElapsedTimer sinceLastTurn;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs,
                                          static_cast<double>(sinceLastTurn.nsecsElapsed()) / 1e6);
        sinceLastTurn.restart();
    });
    QTimer memory;
    memory.setInterval(20);
    QObject::connect(&memory, &QTimer::timeout,
                     [&] { figures.peakRssMb = std::max(figures.peakRssMb, residentMb()); });
    total.start();
    sinceLastTurn.start();
    turn.start();
    memory.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    figures.totalMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
    figures.peakRssMb = std::max(figures.peakRssMb, residentMb());
    return figures;
}

// Writes `megabytes` of `fill` and then ";END;" to the far end from a process of its own, so that
// the flood's bytes are not counted in this process's memory.
void startFlood(QProcess& writer, const PtyPair& line, int megabytes, char fill) {
    writer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("head -c %1 /dev/zero | tr '\\000' '%2' > %3; printf ';END;' > %3")
                      .arg(qint64(megabytes) * 1000 * 1000)
                      .arg(QChar::fromLatin1(fill))
                      .arg(line.farEndPath())});
}

// The pty alone: a bare port reading everything, logging nothing.
Figures transferOnly(PtyPair& line, const std::function<void()>& send, qint64 size) {
    QSerialPort reader(line.programEnd());
    reader.setBaudRate(4800);
    reader.open(QIODevice::ReadWrite);
    qint64 received = 0;
    QObject::connect(&reader, &QSerialPort::readyRead,
                     [&] { received += reader.readAll().size(); });
    send();
    return runUntil([&] { return received >= size; });
}

Figures logged(PtyPair& line, const std::function<void()>& send,
               const std::function<bool(const QString&)>& finished) {
    TTransceiverWindow window(nullptr, [] { return QStringList(); });
    window.show();
    FORM_CONTROL(window, TTransceiverWindow, ComComboBoxTcvr)->setEditText(line.programEnd());
    window.ButtonConnectClick();
    readAtLeast(line.farEnd(), 3);
    send();
    return runUntil([&] {
        return finished(
            FORM_CONTROL(window, TTransceiverWindow, MemoTcvr)->document()->lastBlock().text());
    });
}

void report(const char* what, qint64 size, const Figures& bare, const Figures& log) {
    std::printf("%-30s %10lld bytes: pty alone %9.1f ms (stall %6.1f ms, %6.1f MB), "
                "logged %9.1f ms (stall %6.1f ms, %6.1f MB), ratio %.1f\n",
                what, static_cast<long long>(size), bare.totalMs, bare.longestStallMs,
                bare.peakRssMb, log.totalMs, log.longestStallMs, log.peakRssMb,
                log.totalMs / std::max(bare.totalMs, 0.001));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QApplication application(argc, argv);
    const int floodMb = argc > 1 ? std::atoi(argv[1]) : 100;
    PtyPair line;
    if (!line.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(line.whyNot()));
        return 1;
    }
    for (const auto& [what, count] :
         {std::pair{"10,000 replies", 10000}, std::pair{"1 MB of replies", 75000}}) {
        const QByteArray bytes = replies(count);
        const auto send = [&] { line.farEnd().write(bytes); };
        const QString last = QStringLiteral("FA%1;").arg(count - 1, 11, 10, QChar(u'0'));
        const Figures bare = transferOnly(line, send, bytes.size());
        const Figures log = logged(line, send, [&](const QString& text) { return text == last; });
        report(what, bytes.size(), bare, log);
    }
    for (const auto& [what, fill] :
         {std::pair{"flood of ';'", ';'}, std::pair{"flood without ';'", 'x'}}) {
        const qint64 size = qint64(floodMb) * 1000 * 1000 + 5;
        QProcess bareWriter;
        const Figures bare = transferOnly(
            line, [&] { startFlood(bareWriter, line, floodMb, fill); }, size);
        bareWriter.waitForFinished(-1);
        QProcess logWriter;
        const Figures log = logged(
            line, [&] { startFlood(logWriter, line, floodMb, fill); },
            [](const QString& text) { return text == QStringLiteral("END;"); });
        logWriter.waitForFinished(-1);
        const std::string label = std::to_string(floodMb) + " MB " + what;
        report(label.c_str(), size, bare, log);
    }
    return 0;
}
