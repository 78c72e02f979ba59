#include "transceiver/OpenLineGuard.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace transceiver {
namespace {

// How often the lines are looked at when no open was noticed: the system raises them without
// notice at a reopen of a port already open, too.
constexpr timespec kWatchInterval{0, 500'000};
// After an open was noticed the lines are looked at more often for a while: the notice may come
// a moment before the driver has raised them.
constexpr timespec kEagerInterval{0, 50'000};
constexpr int kEagerLooks = 60;

bool noModemLines(int error) { return error == ENOTTY || error == EINVAL; }

// Waits for an open of the device or the watch interval, whichever comes first; whether an
// open was noticed.
bool waitForOpenOrInterval(int openNotices) {
    if (openNotices < 0) {
        ::nanosleep(&kWatchInterval, nullptr);
        return false;
    }
    pollfd notice{openNotices, POLLIN, 0};
    if (::ppoll(&notice, 1, &kWatchInterval, nullptr) <= 0)
        return false;
    char events[4096];
    while (::read(openNotices, events, sizeof events) > 0) {
    }
    return true;
}

} // namespace

OpenLineGuard::OpenLineGuard(const std::string& device, int lines) : lines_(lines) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    int down = lines_;
    if (::ioctl(fd_, TIOCMBIC, &down) != 0) {
        lacksModemLines_ = noModemLines(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    openNotices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (openNotices_ >= 0 && ::inotify_add_watch(openNotices_, device.c_str(), IN_OPEN) < 0) {
        ::close(openNotices_);
        openNotices_ = -1;
    }
    watcher_ = std::thread([this] { watch(); });
    // A new thread may first run milliseconds later on a busy machine: the library's open waits
    // until the watcher runs.
    watching_.wait(false);
}

OpenLineGuard::~OpenLineGuard() { stop(); }

void OpenLineGuard::watch() {
    // A busy machine would let the lines stay up for milliseconds before the watcher runs: it
    // runs first where the system allows (it sleeps nearly all of its short life).
    sched_param realtime{};
    realtime.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime);
    watching_ = true;
    watching_.notify_one();
    int eagerLooksLeft = 0;
    while (!stopping_.load(std::memory_order_relaxed)) {
        if (eagerLooksLeft > 0) {
            --eagerLooksLeft;
            ::nanosleep(&kEagerInterval, nullptr);
        } else if (waitForOpenOrInterval(openNotices_)) {
            eagerLooksLeft = kEagerLooks;
        }
        lowerRaisedLines();
    }
}

void OpenLineGuard::lowerRaisedLines() {
    int now = 0;
    if (::ioctl(fd_, TIOCMGET, &now) != 0)
        return;
    int up = now & lines_;
    if (up != 0)
        ::ioctl(fd_, TIOCMBIC, &up);
}

void OpenLineGuard::stop() {
    stopping_ = true;
    if (watcher_.joinable())
        watcher_.join();
    if (openNotices_ >= 0)
        ::close(openNotices_);
    openNotices_ = -1;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace transceiver
