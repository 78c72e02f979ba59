#pragma once

#include "keyer/KeyingEngine.h"

namespace brenoxex {

// An engine that keys only when asked to: for tests that read back exactly what was put, and
// for benchmarks that time the exchange alone.
class HeldEngine final : public KeyingEngine {
public:
    int start(KeyingFeed& feed) override {
        feed_ = &feed;
        return 0;
    }
    void wake() override {}
    void stop() override { feed_ = nullptr; }

    // Keys the next waiting symbol at once; false when there was none.
    bool keyNext() {
        if (!feed_)
            return false;
        const int symbol = feed_->nextSymbolToKey();
        if (symbol < 0)
            return false;
        feed_->symbolKeyed(static_cast<std::uint8_t>(symbol));
        return true;
    }

private:
    KeyingFeed* feed_ = nullptr;
};

// Starts the process's exchange with a held engine (both buffers emptied) and returns it.
HeldEngine& holdKeying();

} // namespace brenoxex
