// How long the transceiver window takes to log replies that arrive over a pty, and how long the
// event loop was kept from running meanwhile (the longest gap between two of its turns).
// Run: bench_transceiver_replies (needs socat).
#include "tests/support/TestApplication.h"
#include "transceiver/Unit3.h"
#include "transceiver/tests/support/SerialPeers.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    double totalMs = 0;
    double longestStallMs = 0;
};

QByteArray replies(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(QStringLiteral("FA%1;").arg(i, 11, 10, QChar(u'0')).toLatin1());
    return bytes;
}

// Runs the event loop until `done` holds, timing it and its longest stall.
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
    total.start();
    sinceLastTurn.start();
    turn.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    figures.totalMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
    return figures;
}

// The pty alone: a bare port reading everything, logging nothing.
Figures transferOnly(PtyPair& line, const QByteArray& bytes) {
    QSerialPort reader(line.programEnd());
    reader.setBaudRate(4800);
    reader.open(QIODevice::ReadWrite);
    qsizetype received = 0;
    QObject::connect(&reader, &QSerialPort::readyRead,
                     [&] { received += reader.readAll().size(); });
    line.farEnd().write(bytes);
    return runUntil([&] { return received >= bytes.size(); });
}

Figures logged(PtyPair& line, const QByteArray& bytes, int count) {
    TTransceiverWindow window(nullptr, [] { return QStringList(); });
    window.show();
    FORM_CONTROL(window, TTransceiverWindow, ComComboBoxTcvr)->setEditText(line.programEnd());
    window.ButtonConnectClick();
    readAtLeast(line.farEnd(), 3);
    line.farEnd().write(bytes);
    return runUntil([&] {
        return FORM_CONTROL(window, TTransceiverWindow, MemoTcvr)->blockCount() >= 1 + count;
    });
}

void report(const char* what, int count, qsizetype size, const Figures& bare, const Figures& log) {
    std::printf("%-28s %7d replies %8lld bytes: pty alone %8.1f ms (stall %6.1f ms), "
                "logged %8.1f ms (stall %6.1f ms), %.2f us per reply\n",
                what, count, static_cast<long long>(size), bare.totalMs, bare.longestStallMs,
                log.totalMs, log.longestStallMs, log.totalMs * 1000.0 / count);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PtyPair line;
    if (!line.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(line.whyNot()));
        return 1;
    }
    for (const auto& [what, count] :
         {std::pair{"10,000 replies", 10000}, std::pair{"1 MB flood", 75000}}) {
        const QByteArray bytes = replies(count);
        const Figures bare = transferOnly(line, bytes);
        const Figures log = logged(line, bytes, count);
        report(what, count, bytes.size(), bare, log);
    }
    return 0;
}
