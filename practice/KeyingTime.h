#pragma once

#include <string>
#include <string_view>

namespace practice {

// How long the keyer takes to key `text` (a symbol per character) at these speeds, in seconds.
double keyingSeconds(std::u16string_view text, double wpm, double effectiveWpm);

// The status bar's sign while keying: "Keying, 1:05 left" (seconds rounded up, so it reads
// 0:00 only once the keyer is done).
std::u16string keyingSignText(double secondsLeft);

} // namespace practice
