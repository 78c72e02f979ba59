#include "keyer/Exchange.h"

namespace brenoxex {

Exchange& Exchange::instance() {
    static Exchange exchange;
    return exchange;
}

Exchange::Exchange() = default;

Exchange::~Exchange() { stopEngine(); }

int Exchange::init(int /*mode*/) {
    std::lock_guard lock(engineMutex_);
    if (started_)
        return initResult_;
    if (!engine_)
        engine_ = makeDefaultEngine();
    initResult_ = engine_->start(*this);
    started_ = true;
    return initResult_;
}

bool Exchange::put(int symbol) {
    const bool accepted = transmit_.put(static_cast<std::uint8_t>(symbol & 0xFF));
    std::lock_guard lock(engineMutex_);
    if (started_)
        engine_->wake();
    return accepted;
}

void Exchange::useEngine(std::unique_ptr<KeyingEngine> engine) {
    const bool wasStarted = started_;
    stopEngine();
    transmit_.clear();
    receive_.clear();
    std::lock_guard lock(engineMutex_);
    engine_ = std::move(engine);
    if (wasStarted) {
        initResult_ = engine_->start(*this);
        started_ = true;
    }
}

void Exchange::stopEngine() {
    std::lock_guard lock(engineMutex_);
    if (started_)
        engine_->stop();
    started_ = false;
}

} // namespace brenoxex
