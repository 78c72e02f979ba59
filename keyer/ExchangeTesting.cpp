// Test hooks of the exchange: built into brenoxex_testing only, never into libbrenoxex.so.
#include "keyer/Exchange.h"

namespace brenoxex {

void Exchange::useEngine(std::unique_ptr<KeyingEngine> engine) {
    bool wasStarted = false;
    {
        std::lock_guard lock(engineMutex_);
        wasStarted = started_;
    }
    stopEngine();
    transmit_.clear();
    receive_.clear();
    keyed_.clear();
    {
        std::lock_guard elementsLock(elementsMutex_);
        elements_.clear();
    }
    std::lock_guard lock(engineMutex_);
    engine_ = std::move(engine);
    if (wasStarted) {
        initResult_ = engine_->start(*this);
        started_ = true;
        running_.store(engine_.get(), std::memory_order_release);
    }
}

} // namespace brenoxex
