/*
 * Reads a seed from the clock and draws an index in proportion to its weight, checking every
 * weight before the engine is used.
 */
#include "practice/RandomDraw.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace practice {

std::uint64_t RandomDraw::seedFromClock() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now);
}

std::size_t RandomDraw::weighted(std::span<const double> weights) {
    double total = 0;
    for (double weight : weights) {
        if (!std::isfinite(weight) || weight < 0)
            throw std::invalid_argument("A draw weight is negative or not a finite number");
        total += weight;
    }
    // An empty list ends here with a total of 0, and huge finite weights can still sum to
    // infinity.
    if (!std::isfinite(total) || total <= 0)
        throw std::invalid_argument("No draw weight is positive");
    return std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(engine_);
}

} // namespace practice
