#include "keyer/SymbolQueue.h"

namespace brenoxex {

SymbolQueue::SymbolQueue(std::size_t capacity) : ring_(capacity) {}

bool SymbolQueue::put(std::uint8_t symbol) {
    std::lock_guard lock(mutex_);
    if (count_ == ring_.size())
        return false;
    ring_[(head_ + count_) % ring_.size()] = symbol;
    ++count_;
    return true;
}

int SymbolQueue::take() {
    std::lock_guard lock(mutex_);
    if (count_ == 0)
        return -1;
    const int symbol = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return symbol;
}

void SymbolQueue::clear() {
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
}

std::size_t SymbolQueue::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

} // namespace brenoxex
