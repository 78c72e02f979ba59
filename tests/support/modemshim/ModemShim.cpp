/*
 * Gives a test control over the modem lines of a socat pty through a state file shared with the
 * preloaded shim. Starting maps that file, runs socat, waits for both links and only then names
 * the device and file in the environment, where the shim finds them. Line changes, failures and
 * the log then all go through the mapped state, so start must have succeeded before they are used.
 */
#include "tests/support/modemshim/ModemShim.h"

#include "tests/support/ChildProcess.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The lines the far side drives. Masking with them keeps a test from changing RTS or DTR, which
// belong to the program.
constexpr uint32_t kInputLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG;

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

ModemShim::ModemShim(std::string folder) : folder_(std::move(folder)) {}

ModemShim::~ModemShim() {
    killFarEnd();
    ::unsetenv(MODEMSHIM_DEVICE_VARIABLE);
    ::unsetenv(MODEMSHIM_STATE_VARIABLE);
}

// Looks the marker up among all loaded libraries, so it is found only if the shim is in this
// process.
bool ModemShim::preloaded() { return ::dlsym(RTLD_DEFAULT, "marlek_modemshim_loaded") != nullptr; }

bool ModemShim::start() {
    const std::string statePath = folder_ + "/modem-lines";
    if (modemshim_create(statePath.c_str()) != 0 || !(state_ = modemshim_map(statePath.c_str()))) {
        whyNot_ = "cannot make the state file " + statePath + ": " + std::strerror(errno);
        return false;
    }
    // socat itself runs without the shim: its own pty is no business of the shim's.
    ChildOptions options;
    options.unset = {"LD_PRELOAD", MODEMSHIM_DEVICE_VARIABLE, MODEMSHIM_STATE_VARIABLE};
    socat_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"socat", "pty,raw,echo=0,link=" + device(),
                                 "pty,raw,echo=0,link=" + farEnd()},
        options);
    if (!socat_->started()) {
        whyNot_ = "socat is not installed";
        return false;
    }
    // A started socat has not necessarily made its ptys yet, so both links are awaited.
    if (!waitFor([&] { return exists(device()) && exists(farEnd()); })) {
        whyNot_ = "socat made no pty pair in " + folder_;
        return false;
    }
    ::setenv(MODEMSHIM_DEVICE_VARIABLE, device().c_str(), 1);
    ::setenv(MODEMSHIM_STATE_VARIABLE, statePath.c_str(), 1);
    return true;
}

std::vector<std::string> ModemShim::environment() const {
    return {std::string("LD_PRELOAD=") + MARLEK_MODEMSHIM_LIBRARY,
            std::string(MODEMSHIM_DEVICE_VARIABLE) + "=" + device(),
            std::string(MODEMSHIM_STATE_VARIABLE) + "=" + folder_ + "/modem-lines"};
}

uint32_t ModemShim::lines() const { return modemshim_lines(state_); }

// The second argument selects the lines to change and the third gives their new levels: CTS on
// passes CTS for both, CTS off passes CTS and 0, and other lines keep their state.
void ModemShim::setInput(uint32_t line, bool on) {
    modemshim_change(state_, line & kInputLines, on ? line : 0, MODEMSHIM_TEST);
}

void ModemShim::setInputs(uint32_t lines) {
    modemshim_change(state_, kInputLines, lines, MODEMSHIM_TEST);
}

int ModemShim::waiters() const { return modemshim_waiters(state_); }

std::vector<modemshim_event> ModemShim::log() const {
    // Sized for a full log, then cut to the number of events read.
    std::vector<modemshim_event> events(MODEMSHIM_LOG_CAPACITY);
    events.resize(modemshim_read_log(state_, 0, events.data(), events.size()));
    return events;
}

void ModemShim::unplug(int error) { modemshim_fail(state_, error); }

void ModemShim::refuseWaits(bool refuse) { modemshim_refuse_waits(state_, refuse ? 1 : 0); }

void ModemShim::killFarEnd() {
    if (!socat_ || socat_->pid() <= 0)
        return;
    ::kill(socat_->pid(), SIGTERM);
    // Reaps socat and clears its process id, so a second call, such as the destructor's, does
    // nothing.
    socat_->wait();
}

bool ModemShim::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so one that already holds succeeds even with a
    // limit of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
