#pragma once

#include "copycheck/CopyAlignment.h"

#include <cstdint>
#include <map>
#include <string>

namespace copycheck {

// One check as it is kept: when, at what speeds, of what, and what each character came to.
struct CheckRecord {
    std::int64_t timeMs = 0; // milliseconds since the epoch, UTC
    double speed = 0;        // the keyer's speed and effective (spaced) speed, words per minute
    double effectiveSpeed = 0;
    std::u16string characterSet;
    int source = 0;  // field 1, 2 or 3; 0 for a practice file
    int session = 0; // the lesson session set when it was sent, 0 for none
    int score = 0;
    int sentCount = 0;
    int rightCount = 0;
    bool stopped = false;  // the send was cut short: only what was keyed is scored
    bool fromFile = false; // checked against a practice file rather than a send
    std::map<char16_t, CharacterTally> characters;
};

} // namespace copycheck
