/*
 * Checks the keyer's named values: their defaults and limits, and the rules that tie one value to
 * another. Most tests set and read a local KeyerSettings, with one table of ranges driving the
 * checks that hold for every name. The last two go through the exported functions, which work on
 * the process's one exchange, so what they set stays set for the rest of the program.
 */
#include "keyer/KeyerSettings.h"
#include "keyer/brenoxex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using brenoxex::KeyerSettings;

struct Range {
    const char* name;
    double low, high;    // the limits, both accepted
    double below, above; // just outside, both refused
    // NAN here means the value starts switched off, and marks it as one that can be switched off
    // at all.
    double fallback;     // the value it starts at
};

// Every name with its limits; the effective speed's upper limit is the character speed.
const Range kRanges[] = {
    {"wpm", 5, 80, 4.99, 80.01, 20},
    {"effective_wpm", 5, 20, 4.99, 20.01, 20},
    {"tone_hz", 300, 1500, 299.9, 1500.1, 700},
    {"rise_ms", 1, 15, 0.99, 15.01, 5},
    {"noise_snr_db", -10, 30, -10.01, 30.01, NAN},
    {"noise_bandwidth_hz", 100, 3000, 99.9, 3000.1, 500},
    {"qsb_depth", 0, 1, -0.01, 1.01, 0},
    {"qsb_period_s", 2, 30, 1.99, 30.01, 10},
    {"qrm_offset_hz", -1000, 1000, -1000.1, 1000.1, 200},
    {"qrm_level_db", -30, 10, -30.01, 10.01, NAN},
    {"key_mode", 0, 3, -1, 4, 0},
    {"key_wpm", 5, 60, 4.99, 60.01, 20},
};

// NaN is unequal even to itself, so a value that is off needs its own check.
void expectSame(double a, double b, const std::string& what) {
    if (std::isnan(b))
        EXPECT_TRUE(std::isnan(a)) << what << " is " << a;
    else
        EXPECT_EQ(a, b) << what;
}

TEST(KeyerSettings, StartsAtItsDefaults) {
    const KeyerSettings settings;
    for (const Range& range : kRanges)
        expectSame(brenoxex::keyerValue(settings, range.name), range.fallback, range.name);
}

TEST(KeyerSettings, AcceptsBothLimitsAndRefusesJustOutsideChangingNothing) {
    for (const Range& range : kRanges) {
        // Fresh settings for each name keep one name's changes from moving another's limit: "wpm"
        // set to 5 would lower the effective speed as well.
        KeyerSettings settings;
        for (double refused : {range.below, range.above, double{INFINITY}, -double{INFINITY}}) {
            EXPECT_FALSE(brenoxex::setKeyerValue(settings, range.name, refused)) << range.name;
            expectSame(brenoxex::keyerValue(settings, range.name), range.fallback, range.name);
        }
        for (double accepted : {range.low, range.high}) {
            EXPECT_TRUE(brenoxex::setKeyerValue(settings, range.name, accepted)) << range.name;
            EXPECT_EQ(brenoxex::keyerValue(settings, range.name), accepted) << range.name;
        }
    }
}

TEST(KeyerSettings, NaNTurnsOffOnlyWhatCanBeOff) {
    for (const Range& range : kRanges) {
        KeyerSettings settings;
        const bool offable = std::isnan(range.fallback);
        if (offable) {
            // Switched on first, so that NaN read back below shows it was turned off and not
            // merely left at its default.
            ASSERT_TRUE(brenoxex::setKeyerValue(settings, range.name, range.low));
        }
        const double before = brenoxex::keyerValue(settings, range.name);
        EXPECT_EQ(brenoxex::setKeyerValue(settings, range.name, NAN), offable) << range.name;
        expectSame(brenoxex::keyerValue(settings, range.name), offable ? NAN : before, range.name);
    }
}

// Offsets closer than 50 Hz on either side are refused although they lie within the outer limits
// of -1000 and 1000; exactly 50 is accepted.
TEST(KeyerSettings, TheInterfererKeepsAwayFromTheSignal) {
    KeyerSettings settings;
    for (double refused : {-49.9, 0.0, 49.9})
        EXPECT_FALSE(brenoxex::setKeyerValue(settings, "qrm_offset_hz", refused)) << refused;
    EXPECT_EQ(settings.qrmOffsetHz, 200);
    for (double accepted : {-50.0, 50.0})
        EXPECT_TRUE(brenoxex::setKeyerValue(settings, "qrm_offset_hz", accepted)) << accepted;
}

// The character speed caps the effective speed: at 30 WPM, 25 is accepted and 31 refused. Lowering
// the character speed to 18 pulls the 25 down to 18, and raising it to 40 doesn't bring the 25
// back.
TEST(KeyerSettings, TheEffectiveSpeedFollowsTheCharacterSpeedDown) {
    KeyerSettings settings;
    ASSERT_TRUE(brenoxex::setKeyerValue(settings, "wpm", 30));
    EXPECT_EQ(settings.effectiveWpm, 20); // raising leaves it
    ASSERT_TRUE(brenoxex::setKeyerValue(settings, "effective_wpm", 25));
    EXPECT_FALSE(brenoxex::setKeyerValue(settings, "effective_wpm", 31));
    ASSERT_TRUE(brenoxex::setKeyerValue(settings, "wpm", 18));
    EXPECT_EQ(settings.effectiveWpm, 18);
    ASSERT_TRUE(brenoxex::setKeyerValue(settings, "wpm", 40));
    EXPECT_EQ(settings.effectiveWpm, 18);
}

TEST(KeyerSettings, UnknownNamesReadAsNaNAndSetNothing) {
    KeyerSettings settings;
    // Names must match exactly, in case and without extra characters. 10 is within the limits of
    // both "wpm" and "rise_ms", so it is the name that gets these near misses refused.
    for (const char* name : {"", "WPM", "wpm ", "speed", "tone", "rise_ms\n"}) {
        EXPECT_TRUE(std::isnan(brenoxex::keyerValue(settings, name))) << name;
        EXPECT_FALSE(brenoxex::setKeyerValue(settings, name, 10)) << name;
    }
    const KeyerSettings untouched;
    for (const Range& range : kRanges)
        expectSame(brenoxex::keyerValue(settings, range.name),
                   brenoxex::keyerValue(untouched, range.name), range.name);
}

TEST(KeyerSettings, TheKeyModeIsAWholeNumber) {
    KeyerSettings settings;
    // These all lie between 0 and 3, so only the fraction can be the reason for refusing them.
    for (double refused : {0.5, 1.01, 2.999})
        EXPECT_FALSE(brenoxex::setKeyerValue(settings, "key_mode", refused)) << refused;
    EXPECT_EQ(settings.keyMode, 0);
    for (double accepted : {1.0, 2.0})
        EXPECT_TRUE(brenoxex::setKeyerValue(settings, "key_mode", accepted)) << accepted;
}

// Before _BrenoxExchangeInit no keyer runs: the key is refused and nothing is decoded.
TEST(KeyFunctions, RefuseTheKeyBeforeInit) {
    EXPECT_EQ(_BrenoxKeyLines(1), 0);
    EXPECT_EQ(_BrenoxGetSymFromKeyBuffer(), -1);
    // An arbitrary value that shows whether the call wrote to it: with no element to return, the
    // caller's variable must stay as it was.
    std::int32_t microseconds = 7;
    EXPECT_EQ(_BrenoxGetElementFromKeyBuffer(&microseconds), -1);
    EXPECT_EQ(microseconds, 7);
    EXPECT_EQ(_BrenoxGetElementFromKeyBuffer(nullptr), -1);
}

// The exported pair, on the process's one exchange (never initialised in this program).
TEST(KeyerValueFunctions, SetAndReadByNameFromAnyThread) {
    // Expects the default, so no earlier test in this program may set "wpm" through the exported
    // functions.
    EXPECT_EQ(_BrenoxGetKeyerValue("wpm"), 20);
    EXPECT_TRUE(std::isnan(_BrenoxGetKeyerValue("nonsense")));
    EXPECT_TRUE(std::isnan(_BrenoxGetKeyerValue(nullptr)));
    EXPECT_EQ(_BrenoxSetKeyerValue(nullptr, 10), 0);
    EXPECT_EQ(_BrenoxSetKeyerValue("nonsense", 10), 0);
    EXPECT_EQ(_BrenoxSetKeyerValue("tone_hz", 1501), 0);
    EXPECT_EQ(_BrenoxGetKeyerValue("tone_hz"), 700);

    std::vector<std::thread> setters;
    for (int i = 0; i < 4; ++i)
        setters.emplace_back([i] {
            // Each thread writes its own tone, 400, 500, 600 or 700, and every write must be
            // accepted. Which one comes last isn't fixed, so the check after the join accepts any
            // of the four, but no mixture of them.
            for (int round = 0; round < 1000; ++round)
                EXPECT_EQ(_BrenoxSetKeyerValue("tone_hz", 400 + 100 * i), 1);
        });
    for (std::thread& setter : setters)
        setter.join();
    const double tone = _BrenoxGetKeyerValue("tone_hz");
    EXPECT_TRUE(tone == 400 || tone == 500 || tone == 600 || tone == 700) << tone;

    // The exported call applies the same cap: the effective speed follows from 20 down to 13, and
    // 14 is then refused without changing it.
    EXPECT_EQ(_BrenoxSetKeyerValue("wpm", 13), 1);
    EXPECT_EQ(_BrenoxGetKeyerValue("effective_wpm"), 13);
    EXPECT_EQ(_BrenoxSetKeyerValue("effective_wpm", 14), 0);
    EXPECT_EQ(_BrenoxGetKeyerValue("effective_wpm"), 13);
    // NaN switches the interferer's level off, but a speed can't be off and keeps its 13.
    EXPECT_EQ(_BrenoxSetKeyerValue("qrm_level_db", NAN), 1);
    EXPECT_EQ(_BrenoxSetKeyerValue("wpm", NAN), 0);
    EXPECT_EQ(_BrenoxGetKeyerValue("wpm"), 13);
}

} // namespace
