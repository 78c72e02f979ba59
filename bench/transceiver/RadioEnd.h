#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The time on the clock the modem-line shim logs with (CLOCK_MONOTONIC), in nanoseconds.
std::int64_t monotonicNs();

// A fake radio on the far end of a pty: reads everything on a thread of its own and notes when
// each piece arrived, so that the time a command reached the radio is known even while the
// program under test holds its own thread.
class RadioEnd {
public:
    explicit RadioEnd(const QString& path);
    ~RadioEnd();
    RadioEnd(const RadioEnd&) = delete;
    RadioEnd& operator=(const RadioEnd&) = delete;
    bool isOpen() const { return fd_ >= 0; }

    // How many bytes have arrived so far.
    std::size_t received() const;
    // When `pattern` was complete at the radio, looking from byte `from` on; waits at most
    // `limitMs` for it.
    std::optional<std::int64_t> arrival(const QByteArray& pattern, std::size_t from,
                                        int limitMs = 5000) const;

private:
    void readAll();

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    QByteArray bytes_;
    // The end offset of each read and when it arrived.
    std::vector<std::pair<std::size_t, std::int64_t>> reads_;
    std::thread reader_;
};

// Median and largest of a run's figures, in milliseconds.
struct Spread {
    double median = 0;
    double max = 0;
    int count = 0;
};
Spread spreadOf(std::vector<double> ms);
