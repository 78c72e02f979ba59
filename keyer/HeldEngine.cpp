/*
 * Puts a hand-stepped engine into the process's exchange and has it started.
 */
#include "keyer/HeldEngine.h"

#include "keyer/Exchange.h"

namespace brenoxex {

HeldEngine& holdKeying() {
    auto engine = std::make_unique<HeldEngine>();
    // Taken before the move leaves `engine` null.
    HeldEngine& held = *engine;
    Exchange::instance().useEngine(std::move(engine));
    Exchange::instance().init(1);
    return held;
}

} // namespace brenoxex
