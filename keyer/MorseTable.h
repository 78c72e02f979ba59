#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What the keyer makes of each symbol: the character table. Timeline.h times the patterns.
namespace brenoxex::morse {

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

// The symbol keyed as `pattern` (dots and dashes), letters as capitals (Latin-1 Ä Ö Ü É too);
// nullopt for a pattern that is no character.
std::optional<std::uint8_t> symbolOfPattern(std::string_view pattern);

} // namespace brenoxex::morse
