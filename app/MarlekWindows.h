#pragma once

#include "app/MainWindow.h"
#include "copycheck/CopyCheckWindow.h"
#include "keyerwindow/KeyerWindow.h"
#include "selection/SelectionWindow.h"
#include "sending/SendingWindow.h"
#include "transceiver/TransceiverWindow.h"

#include <memory>

// Where the program keeps what it remembers of the learner between runs.
struct UserFiles {
    QString keyerSettings = TKeyerWindow::userSettingsPath();
    QString copyStatistics = copycheck::CopyStatistics::defaultPath();
};

// The program's windows, wired together in one place: the selection window works on the main
// window's practice fields; every send first runs the transceiver's switch to transmit and is
// then kept by the copy check, whose drill weights the group draw; Stop puts the radio back to
// receive; a radio that keys Morse itself takes the sends the user gives it; the keyer window
// saves practice as sound. The other windows stay hidden until the
// main window opens them.
class MarlekWindows {
public:
    explicit MarlekWindows(
        std::unique_ptr<volume::VolumeBackend> volume,
        TTransceiverWindow::PortEnumerator listPorts = &TTransceiverWindow::systemPortNames,
        const UserFiles& files = {});
    // The program's end, however it came: a radio left in transmit is switched back first, and
    // a start point asked for keeps the group counts last used.
    ~MarlekWindows();

    TForm1 form1;
    TFormSelection formSelection;
    TTransceiverWindow transceiverWindow;
    TKeyerWindow keyerWindow;
    TCopyCheckWindow copyCheckWindow;
    TSendingWindow sendingWindow;

    // Puts the main window, once shown, in the session the learner asked to start with and the
    // group counts they last used, and the transceiver window on the radio last chosen; without
    // such a wish, leaves them as they start.
    void startWhereTheLearnerAsked();

private:
    void saveAsSound();
    void openRadioDialog();
    void wireSendingWindow();
    std::u16string sendingPractice(sending::TextSource source) const;
    void rememberStart(int session);

    int startSession_ = 0; // the session to start with next time, 0 for the program's own
};
