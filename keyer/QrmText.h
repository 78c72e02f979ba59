#pragma once

#include <cstdint>
#include <string>

// What an interfering station sends: calls, CQs and reports, drawn from a seed.
namespace brenoxex {

// A small, fast, seedable generator with the same sequence on every platform (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; } // [0, 1)
    int below(int n) { return static_cast<int>(uniform() * n); }               // 0 … n−1
    double between(double low, double high) { return low + (high - low) * uniform(); }

private:
    std::uint64_t state_;
};

// A call sign as heard on the air: prefix, digit, one to three letters ("DL4KQ", "G3XYZ").
std::string randomCallSign(Random& random);

// One transmission of an interfering station, in capitals and spaces only, every character
// keyable: a CQ, a call with a report, a sign-off, a contest exchange.
class QrmText {
public:
    explicit QrmText(std::uint64_t seed);
    std::string nextTransmission();

private:
    Random random_;
    std::string ownCall_;
    std::string otherCall_;
};

} // namespace brenoxex
