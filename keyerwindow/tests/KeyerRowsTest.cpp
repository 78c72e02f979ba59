/*
 * Checks the arithmetic behind the keyer window's controls without opening a window: slider
 * positions, units, rounding, the switches of the band conditions and the text form of stored
 * values. The tests look rows up by key and compare tables of inputs with expected results. They
 * also hold two rules that tie values together: the effective speed never exceeds the character
 * speed, and the interference offset stays out of a hole around the signal.
 */
#include "keyerwindow/KeyerRows.h"
#include "keyer/KeyerSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace keyerwindow;

// A step that does not divide the keyer's range would leave its upper end out of the slider's
// reach.
TEST(SettingRows, SlidersReachBothEndsOfTheRange) {
    for (const SettingRow& row : settingRows()) {
        SCOPED_TRACE(std::string(row.key));
        // Exact comparison on purpose: the end positions must give the very limits of the range,
        // not values a rounding error away.
        EXPECT_EQ(valueAtPosition(row, 0), row.min);
        EXPECT_EQ(sliderPosition(row, row.max), sliderSteps(row));
        EXPECT_EQ(valueAtPosition(row, sliderSteps(row)), row.max);
    }
}

TEST(SettingRows, EachConditionHasOneSwitchAndKeyingNone) {
    EXPECT_EQ(switchRow(kKeyingGroup), nullptr);
    struct Case {
        std::string_view group;
        std::string_view key;
        // True where off is NaN, since 0 dB is an ordinary level there; a fading depth of 0
        // already means no fading.
        bool offByNan;
    };
    for (const Case& c :
         {Case{"Band noise", "noise_snr_db", true}, Case{"Fading", "qsb_depth", false},
          Case{"Interference", "qrm_level_db", true}}) {
        const SettingRow* row = switchRow(c.group);
        ASSERT_NE(row, nullptr) << c.group;
        EXPECT_EQ(row->key, c.key);
        EXPECT_EQ(std::isnan(offValue(*row)), c.offByNan);
        EXPECT_TRUE(isOff(*row, offValue(*row)));
        EXPECT_FALSE(isOff(*row, toKeyer(*row, row->shownDefault))) << "switching on turns it on";
    }
}

TEST(SettingRows, UnitsAndScaling) {
    struct Case {
        std::string_view key;
        std::string_view unit;
        double displayed;
        double keyer;
    };
    for (const Case& c : {Case{"wpm", "WPM", 18, 18}, Case{"tone_hz", "Hz", 650, 650},
                          Case{"rise_ms", "ms", 2.5, 2.5}, Case{"qsb_depth", "%", 35, 0.35},
                          Case{"qsb_period_s", "s", 12, 12}, Case{"qrm_level_db", "dB", -6, -6}}) {
        const SettingRow* row = findRow(c.key);
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->unit, c.unit);
        // Both directions are checked: a depth of 35 on screen is 0.35 in the keyer, and 0.35
        // shows as 35.
        EXPECT_DOUBLE_EQ(toKeyer(*row, c.displayed), c.keyer);
        EXPECT_DOUBLE_EQ(toDisplay(*row, c.keyer), c.displayed);
    }
    EXPECT_EQ(findRow("volume"), nullptr);
}

TEST(SettingRows, SliderPositionsRoundToTheNearestStepWithinRange) {
    const SettingRow& rise = *findRow("rise_ms");
    struct Case {
        double displayed;
        int position;
    };
    // Positions count steps of 0.5 ms from 1 ms: 1.2 is 0.4 of a step and gives 0, 1.3 is 0.6 and
    // gives 1. Values beyond the range stop at position 0 or 28.
    for (const Case& c : {Case{1, 0}, Case{1.2, 0}, Case{1.3, 1}, Case{5, 8}, Case{15, 28},
                          Case{40, 28}, Case{-3, 0}})
        EXPECT_EQ(sliderPosition(rise, c.displayed), c.position) << c.displayed;
    EXPECT_DOUBLE_EQ(valueAtPosition(rise, 8), 5);
}

TEST(SettingRows, ValuesRoundToWhatTheControlsShow) {
    struct Case {
        std::string_view key;
        double keyerValue;
        double shown;
    };
    // Rounding is done in displayed units: a depth of 0.354 is 35.4 %, shown as 35, so the keyer
    // value becomes 0.35.
    for (const Case& c : {Case{"wpm", 12.4, 12}, Case{"wpm", 12.5, 13}, Case{"rise_ms", 2.46, 2.5},
                          Case{"qsb_depth", 0.354, 0.35}, Case{"tone_hz", 700, 700}})
        EXPECT_DOUBLE_EQ(roundedToShown(*findRow(c.key), c.keyerValue), c.shown)
            << c.key << " " << c.keyerValue;
}

TEST(EffectiveSpeed, FollowsTheCharacterSpeedDownOnly) {
    struct Case {
        double wpm;
        double effectiveBefore;
        double effectiveAfter;
    };
    // The result is the smaller of the two speeds: 12 pulls 20 down to 12, while 25 leaves 20
    // alone.
    for (const Case& c :
         {Case{12, 20, 12}, Case{18, 8, 8}, Case{25, 20, 20}, Case{10, 10, 10}, Case{5, 80, 5}}) {
        EXPECT_EQ(effectiveAfterSpeedChange(c.wpm, c.effectiveBefore), c.effectiveAfter)
            << c.wpm << " " << c.effectiveBefore;
        EXPECT_EQ(effectiveMaximum(c.wpm), c.wpm);
    }
}

TEST(InterferenceOffset, SkipsTheHoleAroundTheSignal) {
    struct Case {
        double wanted;
        double previous;
        double allowed;
    };
    for (const Case& c : {
             Case{400, 300, 400}, // outside the hole: as wanted
             Case{-50, 400, -50}, // the edges themselves are allowed
             Case{40, 50, -50},   // a step down from the upper edge crosses the hole
             Case{-40, -50, 50},  // a step up from the lower edge crosses it the other way
             Case{20, 400, 50},   // typed into the hole: the nearer edge
             Case{-20, 400, -50}, //
             Case{0, 400, 50},    // the middle goes up
             Case{49, -1000, 50}, //
         }) {
        EXPECT_EQ(allowedOffset(c.wanted, c.previous), c.allowed) << c.wanted << " " << c.previous;
        brenoxex::KeyerSettings settings;
        // The keyer itself must accept each allowed offset, so the hole used here cannot be
        // narrower than the keyer's own.
        EXPECT_TRUE(brenoxex::setKeyerValue(settings, "qrm_offset_hz", c.allowed));
    }
}

TEST(StoredValues, RoundTripAndRefuseWhatIsNoValue) {
    for (double value : {20.0, 0.35, -6.0, 2.5, 1e-3, 1000.0}) {
        const std::optional<double> back = parseStored(storedText(value));
        ASSERT_TRUE(back.has_value()) << storedText(value);
        EXPECT_EQ(*back, value);
    }
    // NaN has a word of its own in the file. The text "nan" is refused below, as are infinities,
    // overflow such as 1e999 and text left over after a number.
    EXPECT_EQ(storedText(NAN), "off");
    const std::optional<double> off = parseStored("off");
    ASSERT_TRUE(off.has_value());
    EXPECT_TRUE(std::isnan(*off));
    for (std::string_view text : {"", "fast", "12abc", " 12", "inf", "nan", "1e999", "--5"})
        EXPECT_FALSE(parseStored(text).has_value()) << text;
}
