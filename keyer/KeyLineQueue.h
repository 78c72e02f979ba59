#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace brenoxex {

// One change of the learner's key lines, stamped when the caller reported it.
struct KeyLineChange {
    int lines = 0;
    std::chrono::steady_clock::time_point at;
};

// The key lines' changes on their way from any thread to the keyer's: a bounded queue without
// locks (after Dmitry Vyukov's bounded queue), so that a key handler never waits behind the
// sound. A tap shorter than the keyer's wake-up still arrives as its two edges. Should the queue
// ever fill, the newest lines are still known (latest()) and the keyer catches up with them.
class KeyLineQueue {
public:
    KeyLineQueue() {
        for (std::size_t i = 0; i < kSlots; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }

    // Any thread. False when the queue was full (the change is then known only as latest()).
    bool push(const KeyLineChange& change) {
        latest_.store(change.lines, std::memory_order_release);
        std::size_t position = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position % kSlots];
            const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto difference =
                static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
            if (difference == 0) {
                if (tail_.compare_exchange_weak(position, position + 1,
                                                std::memory_order_relaxed)) {
                    cell.change = change;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                return false;
            } else {
                position = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // The keyer's thread only (one consumer at a time). False when empty.
    bool pop(KeyLineChange& change) {
        const std::size_t position = head_;
        Cell& cell = cells_[position % kSlots];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (sequence != position + 1)
            return false;
        change = cell.change;
        cell.sequence.store(position + kSlots, std::memory_order_release);
        head_ = position + 1;
        return true;
    }

    // The lines as last reported by anyone.
    int latest() const { return latest_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t kSlots = 256; // a power of two: the index wraps cleanly
    struct Cell {
        std::atomic<std::size_t> sequence{0};
        KeyLineChange change;
    };
    std::array<Cell, kSlots> cells_;
    std::atomic<std::size_t> tail_{0};
    std::size_t head_ = 0; // the consumer's, guarded by its owner
    std::atomic<int> latest_{0};
};

} // namespace brenoxex
