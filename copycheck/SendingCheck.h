#pragma once

#include "copycheck/CopyAlignment.h"

#include <cstdint>
#include <map>
#include <string>

namespace copycheck {

// What the learner's keying says about their fist, measured on the decoded elements. Ratios are
// measured against the ideal at the measured speed: 1.0 is ideal, 1.2 twenty per cent long.
// A figure with nothing to measure (no dah yet, no word space) is NaN.
struct FistFigures {
    double wpm = 0;             // from the measured unit (PARIS: unit = 1.2 s / wpm)
    double ditDahRatio = 0;     // mean dah over mean dit (ideal 3)
    double elementSpace = 0;    // mean space inside characters against 1 unit
    double characterSpace = 0;  // mean space between characters against 3 units
    double wordSpace = 0;       // mean word space against 7 units
    double evennessPercent = 0; // 100 − the spread of the marks, as a coefficient of variation
                                // of dits and of dahs in per cent; 100 is perfectly even
};

// One sending check as it is kept: what the learner was to key, what was read from their keying,
// and what each character came to (a character keyed as another counts as copiedAs).
struct SendingCheck {
    std::int64_t timeMs = 0; // milliseconds since the epoch, UTC
    int keyMode = 0;         // the keyer's "key_mode" (0 straight key … 3 ultimatic)
    double keyWpm = 0;       // the paddle keyer's speed; for a straight key, the measured speed
    std::u16string expected; // the practice text
    std::u16string decoded;  // what was read
    int score = 0;           // whole per cent of the expected characters keyed right
    int sentCount = 0;
    int rightCount = 0;
    FistFigures fist;
    std::map<char16_t, CharacterTally> characters;
};

} // namespace copycheck
