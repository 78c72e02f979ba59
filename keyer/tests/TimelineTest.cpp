/*
 * Checks how a timeline turns characters and speed settings into start and end times in seconds. A
 * table of speed pairs, with spacings worked out apart from the code under test, drives the
 * spacing, word length and mark position tests; the last two tests use fixed speeds. place()
 * appends to what the timeline already holds, so each case starts with a fresh Timeline.
 */
#include "keyer/Timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using brenoxex::KeyerSettings;
using brenoxex::Timeline;

KeyerSettings at(double wpm, double effectiveWpm) {
    KeyerSettings settings;
    settings.wpm = wpm;
    settings.effectiveWpm = effectiveWpm;
    return settings;
}

double placeText(Timeline& timeline, const std::string& text, const KeyerSettings& settings) {
    for (char c : text)
        timeline.place(static_cast<std::uint8_t>(c), settings);
    return timeline.end();
}

struct Case {
    double wpm, effectiveWpm;
    double unitMs, charGapMs, wordGapMs; // worked out by hand from the ARRL formula
};

// ta = (60c − 37.2s) / (s·c): 18/5 → 894/90 s, 20/10 → 4.14 s, 13/13 → 22.8/13 s = 19 units.
const Case kCases[] = {
    {18, 5, 1200.0 / 18, 3 * 894000.0 / 90 / 19, 7 * 894000.0 / 90 / 19},
    {20, 10, 60, 3 * 4140.0 / 19, 7 * 4140.0 / 19},
    {13, 13, 1200.0 / 13, 3 * 1200.0 / 13, 7 * 1200.0 / 13},
    {80, 80, 15, 45, 105},
    {5, 5, 240, 720, 1680},
};

TEST(Timeline, SpacingFollowsTheFarnsworthRule) {
    for (const Case& c : kCases) {
        const brenoxex::Spacing spacing = brenoxex::spacingOf(at(c.wpm, c.effectiveWpm));
        const std::string what = std::to_string(c.wpm) + "/" + std::to_string(c.effectiveWpm);
        EXPECT_NEAR(spacing.unit * 1000, c.unitMs, 1e-9) << what;
        EXPECT_NEAR(spacing.charGap * 1000, c.charGapMs, 1e-9) << what;
        EXPECT_NEAR(spacing.wordGap * 1000, c.wordGapMs, 1e-9) << what;
    }
}

TEST(Timeline, ParisWithItsWordGapTakesSixtySecondsOverTheEffectiveSpeed) {
    for (const Case& c : kCases) {
        Timeline timeline;
        const double end = placeText(timeline, "PARIS PARIS ", at(c.wpm, c.effectiveWpm));
        // PARIS with its word gap is 31 units of marks and inner gaps plus 19 units of spacing. At
        // 18/5 that is 31 × 1.2/18 + 894/90 = 12 s, or 60/5, and the text holds the word twice.
        EXPECT_NEAR(end, 2 * 60 / c.effectiveWpm, 1e-9) << c.wpm << "/" << c.effectiveWpm;
    }
}

TEST(Timeline, PlacesMarksAndGapsOfACharacter) {
    for (const Case& c : kCases) {
        Timeline timeline;
        const double unit = c.unitMs / 1000;
        const auto q = timeline.place('q', at(c.wpm, c.effectiveWpm)); // --.-
        ASSERT_TRUE(q);
        ASSERT_EQ(q->count, 4u);
        // In units: a dash lasts 3, a dot 1 and the gap inside a character 1, so the third mark,
        // the dot, runs from 8 to 9.
        const double starts[] = {0, 4, 8, 10}, ends[] = {3, 7, 9, 13};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(q->marks[i].start, starts[i] * unit, 1e-12) << i;
            EXPECT_NEAR(q->marks[i].end, ends[i] * unit, 1e-12) << i;
        }
        EXPECT_NEAR(q->end, 13 * unit + c.charGapMs / 1000, 1e-12);
        const auto space = timeline.place(' ', at(c.wpm, c.effectiveWpm));
        ASSERT_TRUE(space);
        EXPECT_EQ(space->count, 0u);
        EXPECT_EQ(space->start, q->end);
        // The character gap is already placed, so the space adds only the rest of the word gap: at
        // 13/13 it adds 4 units to the 3 after the mark.
        EXPECT_NEAR(space->end, 13 * unit + c.wordGapMs / 1000, 1e-12);
    }
}

TEST(Timeline, ASettingChangeTakesEffectFromTheNextCharacter) {
    Timeline timeline;
    const auto first = timeline.place('e', at(20, 20));
    const auto second = timeline.place('e', at(10, 10));
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(first->marks[0].end, 0.060, 1e-12);
    EXPECT_NEAR(first->end, 0.240, 1e-12); // the gap after it is still 20 WPM's
    EXPECT_NEAR(second->marks[0].start, 0.240, 1e-12);
    EXPECT_NEAR(second->marks[0].end, 0.360, 1e-12);
    // The second dot ends at 0.360 s, and its gap of 3 × 120 ms adds another 0.360 s.
    EXPECT_NEAR(timeline.end(), 0.720, 1e-12);
}

TEST(Timeline, SymbolsWithoutSoundTakeNoTime) {
    Timeline timeline;
    timeline.place('e', at(20, 20));
    // The codes are kept as ints so that a failure prints a number, not a control character.
    for (int code : {int{'\r'}, int{'\n'}, int{'#'}, 0, 0xFF})
        EXPECT_FALSE(timeline.place(static_cast<std::uint8_t>(code), at(20, 20))) << code;
    EXPECT_NEAR(timeline.end(), 0.240, 1e-12);
}

} // namespace
