#pragma once

// Modem lines for a socat pty, for tests of programs that read or drive RTS, DTR, CTS and DSR.
// Ptys refuse the line ioctls; libmarlek_modemshim.so, preloaded into the program under test,
// answers TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC, TIOCMIWAIT and TIOCGICOUNT for the one device
// named in MARLEK_MODEMSHIM_DEVICE (matched by device number when the program opens it, so a
// socat symlink works), keeping the lines in the file named in MARLEK_MODEMSHIM_STATE. It acts as
// the system does: every open raises RTS and DTR, the last close drops them, a wait ends with
// EINTR on a signal and with EIO when the far end is gone.
//
// Use, in the test's CMakeLists.txt:
//     marlek_add_test(NAME … LIBS marlek_modemshim_control …
//                     ENVIRONMENT ${MARLEK_MODEMSHIM_ENVIRONMENT})
// (it preloads the shim into the test program), then in the test:
//     ModemShim shim(folder);                 // an empty scratch folder
//     ASSERT_TRUE(shim.start()) << shim.whyNot();
//     program opens shim.device() …           // e.g. a QSerialPort, Hamlib, a plain fd
//     shim.waitFor([&] { return !shim.rts() && !shim.dtr(); });  // driven low after the open?
//     shim.waitFor([&] { return shim.waiters() == 1; });  // the program waits on the lines
//     shim.setInput(TIOCM_CTS, true);        // the key closes
//     shim.log()                              // every change: sequence, CLOCK_MONOTONIC, cause
// A program run as a child process gets the shim through `environment()`.

#include "tests/support/modemshim/modemshim_state.h"

#include <sys/ioctl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChildProcess;

class ModemShim {
public:
    // Puts the pty's links and the state file in `folder`.
    explicit ModemShim(std::string folder);
    ~ModemShim();
    ModemShim(const ModemShim&) = delete;
    ModemShim& operator=(const ModemShim&) = delete;

    // Starts socat's pty pair, makes the state file (all lines low) and names both in this
    // process's environment (setenv: call it, and destroy the object, while no other thread of
    // the test runs). False, with `whyNot()`, when it cannot.
    bool start();
    const std::string& whyNot() const { return whyNot_; }
    // Whether this process runs with the shim preloaded.
    static bool preloaded();

    // The port the program opens (a symlink to the pty) and the pty's far end.
    std::string device() const { return folder_ + "/ttyS"; }
    std::string farEnd() const { return folder_ + "/ttyPeer"; }
    // "NAME=value" entries that give a child program the shim and this port's lines.
    std::vector<std::string> environment() const;

    // All lines now (TIOCM_* bits).
    uint32_t lines() const;
    bool rts() const { return (lines() & TIOCM_RTS) != 0; }
    bool dtr() const { return (lines() & TIOCM_DTR) != 0; }
    // Sets an input line the far side drives: TIOCM_CTS, TIOCM_DSR, TIOCM_CAR or TIOCM_RNG.
    void setInput(uint32_t line, bool on);
    // Sets all input lines at once (those not in `lines` go low).
    void setInputs(uint32_t lines);
    // How many of the program's threads wait in TIOCMIWAIT now: a test that means to wake one
    // changes a line once it waits.
    int waiters() const;
    // Every change so far, in order.
    std::vector<modemshim_event> log() const;

    // Every line ioctl on the port fails with `error` from now on, a wait under way included, as
    // an unplugged adapter's do.
    void unplug(int error);
    // Makes TIOCMIWAIT fail with ENOTTY, as drivers that never tell line changes do (some USB
    // serial adapters); the lines still read.
    void refuseWaits(bool refuse);
    // Ends socat: the pty hangs up under the program.
    void killFarEnd();

    // Waits until `condition` holds; false when `limit` passes first.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    std::string folder_;
    std::string whyNot_;
    std::unique_ptr<ChildProcess> socat_;
    modemshim_state* state_ = nullptr;
};
