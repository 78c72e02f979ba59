#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace practice {

// How long the keyer takes to key `symbols` at these speeds, in seconds.
double keyingSeconds(std::span<const std::uint8_t> symbols, double wpm, double effectiveWpm);

// The status bar's sign while keying: "Keying, 1:05 left" (seconds rounded up, so it reads
// 0:00 only once the keyer is done).
std::u16string keyingSignText(double secondsLeft);

} // namespace practice
