/*
 * Lays symbols end to end on one running clock, end_, which each sounding symbol or space moves
 * on, so place() must be called in keying order. Symbols of other kinds return before the clock is
 * touched and take no time.
 */
#include "keyer/Timeline.h"

#include "keyer/MorseTable.h"

namespace brenoxex {

Spacing spacingOf(const KeyerSettings& settings) {
    const double c = settings.wpm;
    const double s = settings.effectiveWpm < c ? settings.effectiveWpm : c;
    const double unit = 1.2 / c;
    if (s >= c) // the formula gives the same, but exact multiples keep the plain case plain
        return {unit, 3 * unit, 7 * unit};
    // At 20 WPM with an effective 10, ta = (1200 − 372) / 200 = 4.14 s, so the gaps are about
    // 0.654 s and 1.525 s instead of 0.18 s and 0.42 s.
    const double ta = (60 * c - 37.2 * s) / (s * c);
    return {unit, 3 * ta / 19, 7 * ta / 19};
}

std::optional<PlacedSymbol> Timeline::place(std::uint8_t symbol, const KeyerSettings& settings) {
    const morse::Kind kind = morse::kindOf(symbol);
    if (kind != morse::Kind::Keyed && kind != morse::Kind::WordSpace)
        return std::nullopt;
    const Spacing spacing = spacingOf(settings);
    PlacedSymbol placed;
    placed.start = end_;
    if (kind == morse::Kind::WordSpace) {
        // The character before already left a character gap.
        end_ += spacing.wordGap - spacing.charGap;
        placed.end = end_;
        return placed;
    }
    const std::string_view pattern = morse::patternOf(symbol);
    double t = end_;
    for (std::size_t i = 0; i < pattern.size() && i < PlacedSymbol::kMaxMarks; ++i) {
        if (i > 0)
            t += spacing.unit;
        const double length = (pattern[i] == '-' ? 3 : 1) * spacing.unit;
        placed.marks[placed.count++] = {t, t + length};
        t += length;
    }
    end_ = t + spacing.charGap;
    placed.end = end_;
    return placed;
}

} // namespace brenoxex
