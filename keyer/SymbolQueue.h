#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace brenoxex {

// A bounded first-in first-out queue of symbols, safe to use from several threads. A full queue
// drops what is put, so a runaway sender can neither block the caller nor exhaust memory.
class SymbolQueue {
public:
    explicit SymbolQueue(std::size_t capacity);

    // False when the queue was full and the symbol was dropped.
    bool put(std::uint8_t symbol);
    // The oldest symbol, or -1 when the queue is empty.
    int take();
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    const std::size_t capacity_;
    // Left uninitialised: a page of the ring costs memory only once symbols have passed through.
    const std::unique_ptr<std::uint8_t[]> ring_;
    std::size_t head_ = 0;
    // Written under the lock; read without it to turn a put into a full queue (or a take from an
    // empty one) away at once: the queue was full (empty) at that moment.
    std::atomic<std::size_t> count_ = 0;
};

} // namespace brenoxex
