#include "keyer/SymbolQueue.h"

namespace brenoxex {

SymbolQueue::SymbolQueue(std::size_t capacity)
    : capacity_(capacity), ring_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)) {}

// A send puts millions of symbols in a burst, most of them into a full queue while the keyer
// is held: those need no lock.
bool SymbolQueue::put(std::uint8_t symbol) {
    if (count_.load(std::memory_order_acquire) == capacity_)
        return false;
    std::lock_guard lock(mutex_);
    const std::size_t count = count_.load(std::memory_order_relaxed);
    if (count == capacity_)
        return false;
    std::size_t tail = head_ + count;
    if (tail >= capacity_)
        tail -= capacity_;
    ring_[tail] = symbol;
    count_.store(count + 1, std::memory_order_release);
    return true;
}

int SymbolQueue::take() {
    if (count_.load(std::memory_order_acquire) == 0)
        return -1;
    std::lock_guard lock(mutex_);
    const std::size_t count = count_.load(std::memory_order_relaxed);
    if (count == 0)
        return -1;
    const int symbol = ring_[head_];
    if (++head_ == capacity_)
        head_ = 0;
    count_.store(count - 1, std::memory_order_release);
    return symbol;
}

void SymbolQueue::clear() {
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_.store(0, std::memory_order_release);
}

std::size_t SymbolQueue::size() const { return count_.load(std::memory_order_acquire); }

} // namespace brenoxex
