// Holds RTS and DTR of a serial device low while a library opens it, free of the toolkit.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace transceiver {

// Linux raises RTS and DTR at every open of a serial device, and Hamlib drives them low only
// after its open has waited about 50 ms: a radio keyed by either line would transmit at each
// connect. The guard opens the device first, lowers the lines at once and, on a thread of its
// own, lowers them again whenever they rise, until it is stopped (once the library's open has
// returned and set its own line states). Its descriptor is never the last one open while the
// library holds the port, so closing it leaves the lines as the library set them.
class OpenLineGuard {
public:
    // Guards the lines in `lines` (TIOCM_RTS, TIOCM_DTR) of `device`.
    OpenLineGuard(const std::string& device, int lines);
    ~OpenLineGuard();
    OpenLineGuard(const OpenLineGuard&) = delete;
    OpenLineGuard& operator=(const OpenLineGuard&) = delete;

    // Whether the lines are held: false when the device could not be opened or has no modem
    // lines.
    bool guarding() const { return fd_ >= 0; }
    // The port answers as a terminal without modem lines (a pty, a socat bridge, some virtual
    // ports): nothing can key a radio by its lines there.
    bool lacksModemLines() const { return lacksModemLines_; }

    // Stops watching and closes the guard's descriptor.
    void stop();

private:
    void watch();
    void lowerRaisedLines();

    const int lines_;
    int fd_ = -1;
    // Wakes the watcher the moment anybody opens the device; -1 where that cannot be watched.
    int openNotices_ = -1;
    bool lacksModemLines_ = false;
    std::atomic<bool> watching_{false};
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

} // namespace transceiver
