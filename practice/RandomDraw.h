#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace practice {

// Uniform draws of an index 0 … r − 1. Each generating command starts a generator of its own,
// seeded from the clock; tests seed it to make a draw repeatable.
class RandomDraw {
public:
    explicit RandomDraw(std::uint64_t seed) : engine_(seed) {}
    static std::uint64_t seedFromClock();
    static RandomDraw seededFromClock() { return RandomDraw(seedFromClock()); }

    // r must be at least 1.
    std::size_t below(std::size_t r) {
        return std::uniform_int_distribution<std::size_t>(0, r - 1)(engine_);
    }

    // An index 0 … weights.size() − 1, each drawn in proportion to its weight. Weights must not
    // be negative and at least one must be positive.
    std::size_t weighted(std::span<const double> weights);

private:
    std::mt19937_64 engine_;
};

} // namespace practice
