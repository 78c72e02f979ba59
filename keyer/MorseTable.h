#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What the keyer makes of each symbol: the character table and PARIS timing at the design values.
namespace brenoxex::morse {

inline constexpr int kWordsPerMinute = 20;
inline constexpr int kToneHz = 700;
// PARIS standard: a word is 50 units, so one unit lasts 1.2 s / WPM (60 ms at 20 WPM).
inline constexpr int kUnitMicros = 1'200'000 / kWordsPerMinute;

enum class Kind {
    Keyed,     // has a Morse pattern
    WordSpace, // space: silence that makes the gap between two words seven units
    LineBreak, // CR, LF: no sound, but passed on to the receive buffer
    Unknown,   // no Morse: skipped, never reaches the receive buffer
};

Kind kindOf(std::uint8_t symbol);

// Dots and dashes of a keyed symbol ("-.-.-" for "*"); empty for every other kind. Capital
// letters (ASCII and Latin-1 Ä Ö Ü É) key as their small letters.
std::string_view patternOf(std::uint8_t symbol);

struct Tone {
    int micros;
    int hz; // 0: silence
    friend bool operator==(const Tone&, const Tone&) = default;
};

// The tones of one symbol, played back to back. Each mark (dot 1 unit, dash 3) is followed by a
// one-unit gap, the last one by a three-unit gap, so that a character is followed by exactly the
// gap between characters. A word space adds four units of silence to that: seven in all. Line
// breaks and unknown codes have no tones.
struct Tones {
    static constexpr std::size_t kMax = 16;
    std::array<Tone, kMax> tone{};
    std::size_t count = 0;
    bool empty() const { return count == 0; }
    const Tone* begin() const { return tone.data(); }
    const Tone* end() const { return tone.data() + count; }
};

Tones tonesOf(std::uint8_t symbol);

} // namespace brenoxex::morse
