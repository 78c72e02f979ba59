#include "practice/RandomDraw.h"

#include <chrono>

namespace practice {

RandomDraw RandomDraw::seededFromClock() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return RandomDraw(static_cast<std::uint64_t>(now));
}

} // namespace practice
