#include "transceiver/OpenLineGuard.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace transceiver {
namespace {

// How often the lines are looked at when no open was noticed: the system raises them without
// notice at a reopen of a port already open, too.
constexpr timespec kWatchInterval{0, 500'000};

bool noModemLines(int error) { return error == ENOTTY || error == EINVAL; }

// Waits for an open of the device or the watch interval, whichever comes first.
void waitForOpenOrInterval(int openNotices) {
    if (openNotices < 0) {
        ::nanosleep(&kWatchInterval, nullptr);
        return;
    }
    pollfd notice{openNotices, POLLIN, 0};
    if (::ppoll(&notice, 1, &kWatchInterval, nullptr) <= 0)
        return;
    char events[4096];
    while (::read(openNotices, events, sizeof events) > 0) {
    }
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
}

OpenLineGuard::~OpenLineGuard() { stop(); }

void OpenLineGuard::watch() {
    while (!stopping_.load(std::memory_order_relaxed)) {
        waitForOpenOrInterval(openNotices_);
        int now = 0;
        if (::ioctl(fd_, TIOCMGET, &now) != 0)
            continue;
        int up = now & lines_;
        if (up != 0)
            ::ioctl(fd_, TIOCMBIC, &up);
    }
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
