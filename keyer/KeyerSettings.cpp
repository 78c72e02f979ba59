/*
 * Keeps the keyer's settings within their limits by looking them up by name in one constant table.
 * Each row ties a name to a member pointer and a range, so one lookup serves both reading and
 * writing. A write first passes the range check, which adds the rules a plain minimum and maximum
 * can't express, and only then touches the settings.
 */
#include "keyer/KeyerSettings.h"

#include <array>

namespace brenoxex {
namespace {

constexpr std::array<KeyerValue, 12> kValues{{
    {"wpm", &KeyerSettings::wpm, 5, 80, false},
    {"effective_wpm", &KeyerSettings::effectiveWpm, 5, 80, false}, // and at most wpm
    {"tone_hz", &KeyerSettings::toneHz, 300, 1500, false},
    {"rise_ms", &KeyerSettings::riseMs, 1, 15, false},
    {"noise_snr_db", &KeyerSettings::noiseSnrDb, -10, 30, true},
    {"noise_bandwidth_hz", &KeyerSettings::noiseBandwidthHz, 100, 3000, false},
    {"qsb_depth", &KeyerSettings::qsbDepth, 0, 1, false},
    {"qsb_period_s", &KeyerSettings::qsbPeriodS, 2, 30, false},
    {"qrm_offset_hz", &KeyerSettings::qrmOffsetHz, -1000, 1000, false}, // but not in the hole
    {"qrm_level_db", &KeyerSettings::qrmLevelDb, -30, 10, true},
    {"key_mode", &KeyerSettings::keyMode, 0, 3, false}, // and a whole number
    {"key_wpm", &KeyerSettings::keyWpm, 5, 60, false},
}};

bool inRange(const KeyerValue& named, const KeyerSettings& settings, double value) {
    // Must come first: comparisons with NaN are false, so the range test below would let it
    // through.
    if (std::isnan(value))
        return named.nanMeansOff;
    if (value < named.min || value > named.max) // also turns the infinities away
        return false;
    // Depends on the current character speed: with wpm at 20, an effective speed of 25 is refused
    // until wpm has been raised.
    if (named.member == &KeyerSettings::effectiveWpm)
        return value <= settings.wpm;
    if (named.member == &KeyerSettings::qrmOffsetHz)
        return std::fabs(value) >= kQrmOffsetHole;
    if (named.member == &KeyerSettings::keyMode)
        return value == std::floor(value); // a mode, not a quantity
    return true;
}

} // namespace

std::span<const KeyerValue> keyerValues() { return kValues; }

const KeyerValue* findKeyerValue(std::string_view name) {
    for (const KeyerValue& named : kValues)
        if (named.name == name)
            return &named;
    return nullptr;
}

bool setKeyerValue(KeyerSettings& settings, std::string_view name, double value) {
    const KeyerValue* named = findKeyerValue(name);
    if (!named || !inRange(*named, settings, value))
        return false;
    settings.*(named->member) = value;
    // Keeps effectiveWpm <= wpm: from 20/20, setting wpm to 12 lowers both to 12, and raising it
    // again later leaves the effective speed at 12.
    if (named->member == &KeyerSettings::wpm && settings.effectiveWpm > value)
        settings.effectiveWpm = value;
    return true;
}

double keyerValue(const KeyerSettings& settings, std::string_view name) {
    const KeyerValue* named = findKeyerValue(name);
    // NaN is also what a condition that is switched off reads as, so it does not by itself prove
    // the name unknown.
    return named ? settings.*(named->member) : NAN;
}

} // namespace brenoxex
