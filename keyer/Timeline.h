#pragma once

#include "keyer/KeyerSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Where each mark of the keyed text falls in time, exactly, in seconds from the start of keying.
namespace brenoxex {

// The lengths that make up the timing at one setting, in seconds.
struct Spacing {
    double unit;    // dot, gap inside a character; a dash is three
    double charGap; // between characters
    double wordGap; // between words
};

// PARIS timing: unit = 1.2 s / character speed. Below the character speed, the extra time of a
// standard word goes into the gaps by the ARRL Farnsworth rule: ta = (60c − 37.2s) / (s·c),
// gaps 3·ta/19 between characters and 7·ta/19 between words ("PARIS " takes 60/s seconds).
Spacing spacingOf(const KeyerSettings& settings);

struct Mark {
    double start; // key down
    double end;   // key up
};

// One symbol placed on the timeline.
struct PlacedSymbol {
    static constexpr std::size_t kMaxMarks = 8;
    std::array<Mark, kMaxMarks> marks{};
    std::size_t count = 0; // none for a word space
    double start = 0;      // where its time begins: its first mark, or a space's silence
    double end = 0;        // after its trailing gap, where the next symbol begins
};

class Timeline {
public:
    // Places `symbol` right after everything placed before, keyed at `settings`. A character is
    // followed by the gap between characters; a space lengthens that to the gap between words.
    // Nothing for symbols without sound (CR, LF, unknown codes).
    std::optional<PlacedSymbol> place(std::uint8_t symbol, const KeyerSettings& settings);
    double end() const { return end_; }

private:
    double end_ = 0;
};

} // namespace brenoxex
