/*
 * Timestamps bytes arriving at one end of a terminal line and answers when a given command was
 * complete there. The constructor opens the device and starts a thread that appends each read to
 * one buffer and notes the buffer's new length with the time. Callers take received() as a
 * starting offset, trigger a command and pass that offset to arrival(), which polls the shared
 * buffer under the lock. spreadOf() then condenses the differences between such times.
 */
#include "bench/transceiver/RadioEnd.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

RadioEnd::RadioEnd(const QString& path) {
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Without raw mode the terminal would hold input back until a line end, and commands such as
    // "RX;" have none.
    termios raw{};
    if (::tcgetattr(fd_, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd_, TCSANOW, &raw);
    }
    reader_ = std::thread([this] { readAll(); });
}

RadioEnd::~RadioEnd() {
    // The flag must be set before the join; the reader sees it after at most about 20 ms, its poll
    // timeout. The descriptor is closed last, when no thread uses it any more.
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    if (fd_ >= 0)
        ::close(fd_);
}

void RadioEnd::readAll() {
    char buffer[4096];
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0)
            continue;
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        // Taken before the lock, so that waiting for a caller of arrival() does not delay the
        // noted time.
        const std::int64_t now = monotonicNs();
        if (got <= 0) {
            // The program's end closed (between connects): nothing to read until it opens again.
            ::usleep(1000);
            continue;
        }
        const std::lock_guard hold(lock_);
        bytes_.append(buffer, got);
        reads_.emplace_back(static_cast<std::size_t>(bytes_.size()), now);
    }
}

std::size_t RadioEnd::received() const {
    const std::lock_guard hold(lock_);
    return static_cast<std::size_t>(bytes_.size());
}

std::optional<std::int64_t> RadioEnd::arrival(const QByteArray& pattern, std::size_t from,
                                              int limitMs) const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < giveUp) {
        {
            const std::lock_guard hold(lock_);
            const qsizetype at = bytes_.indexOf(pattern, static_cast<qsizetype>(from));
            if (at >= 0) {
                const auto end = static_cast<std::size_t>(at + pattern.size());
                // Finds the first read that reaches the pattern's end. With reads ending at 3 and
                // 10 and a pattern covering bytes 2 to 4, `end` is 5 and the second read's time is
                // returned. The end offsets rise with each read, as the binary search needs.
                const auto read = std::lower_bound(
                    reads_.begin(), reads_.end(), end,
                    [](const auto& piece, std::size_t offset) { return piece.first < offset; });
                return read->second;
            }
        }
        ::usleep(500);
    }
    return std::nullopt;
}

Spread spreadOf(std::vector<double> ms) {
    Spread spread;
    spread.count = static_cast<int>(ms.size());
    if (ms.empty())
        return spread;
    std::sort(ms.begin(), ms.end());
    // For an even count this is the upper of the two middle values: of four figures, the third.
    spread.median = ms[ms.size() / 2];
    spread.max = ms.back();
    return spread;
}
