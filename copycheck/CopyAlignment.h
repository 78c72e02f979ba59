#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace copycheck {

// Word gaps in normalised text; every run of white space (spaces, tabs, line breaks) becomes one.
inline constexpr char16_t kGap = u' ';

// Lower case (ASCII and Latin-1, the range the keyer sends), white-space runs turned into one
// gap, no gap at either end: Morse has no case and no width of pause worth scoring.
std::u16string normalizeCopyText(std::u16string_view text);

enum class Mark : std::uint8_t { Correct, Wrong, Missed, Extra };

// One step of the alignment, in the order of the sent text: a sent character with what was
// typed for it, or (Extra) a typed character that stands for nothing sent, at the place it
// was typed. Word gaps take part as kGap.
struct AlignedCell {
    Mark mark;
    char16_t sent;  // 0 for Extra
    char16_t typed; // 0 for Missed
    friend bool operator==(const AlignedCell&, const AlignedCell&) = default;
};

struct CopyAlignment {
    std::vector<AlignedCell> cells;
    // Sent characters only: word gaps are neither counted nor scored.
    int sentCount = 0;
    int rightCount = 0;
    int wrongCount = 0;
    int missedCount = 0;
    int extraCount = 0; // typed characters that stand for nothing sent, gaps not counted
    int score = 0;      // whole per cent of the sent characters copied right (scorePercent)
};

// Whole per cent, rounded to the nearest (6 of 7 is 86), except that 100 % means every character:
// 199 of 200 is 99. Nothing sent scores 0.
int scorePercent(long long right, long long sent);

// The edit-distance alignment of the copy to the sent text (both normalised first). A gap is
// never taken for a character nor a character for a gap, so a missed or extra character costs
// one step and later groups stay matched. The band of the dynamic programme widens until its
// cost proves optimal, so near-right copies cost about (length × errors), not length².
CopyAlignment alignCopy(std::u16string_view sent, std::u16string_view copy);

// The cost of the best alignment by the full table, with the same rules: for tests and
// benchmarks that check the banded one against it.
int fullAlignmentCost(std::u16string_view sent, std::u16string_view copy);

// What one check says about each sent character.
struct CharacterTally {
    int sent = 0;
    int right = 0;
    std::map<char16_t, int> copiedAs; // wrong copies: which character was typed, how often
    friend bool operator==(const CharacterTally&, const CharacterTally&) = default;
};
std::map<char16_t, CharacterTally> tallyCharacters(const CopyAlignment& alignment);

} // namespace copycheck
