#include "keyer/KeyerSettings.h"

#include <array>

namespace brenoxex {
namespace {

struct Named {
    std::string_view name;
    double KeyerSettings::*member;
    double min;
    double max;
    bool nanMeansOff;
};

constexpr std::array<Named, 10> kNamed{{
    {"wpm", &KeyerSettings::wpm, 5, 80, false},
    {"effective_wpm", &KeyerSettings::effectiveWpm, 5, 80, false}, // and at most wpm
    {"tone_hz", &KeyerSettings::toneHz, 300, 1500, false},
    {"rise_ms", &KeyerSettings::riseMs, 1, 15, false},
    {"noise_snr_db", &KeyerSettings::noiseSnrDb, -10, 30, true},
    {"noise_bandwidth_hz", &KeyerSettings::noiseBandwidthHz, 100, 3000, false},
    {"qsb_depth", &KeyerSettings::qsbDepth, 0, 1, false},
    {"qsb_period_s", &KeyerSettings::qsbPeriodS, 2, 30, false},
    {"qrm_offset_hz", &KeyerSettings::qrmOffsetHz, -1000, 1000, false}, // but not within ±50
    {"qrm_level_db", &KeyerSettings::qrmLevelDb, -30, 10, true},
}};

const Named* find(std::string_view name) {
    for (const Named& named : kNamed)
        if (named.name == name)
            return &named;
    return nullptr;
}

bool inRange(const Named& named, const KeyerSettings& settings, double value) {
    if (std::isnan(value))
        return named.nanMeansOff;
    if (value < named.min || value > named.max) // also turns the infinities away
        return false;
    if (named.member == &KeyerSettings::effectiveWpm)
        return value <= settings.wpm;
    if (named.member == &KeyerSettings::qrmOffsetHz)
        return std::fabs(value) >= 50; // an interferer on the signal itself is no interferer
    return true;
}

} // namespace

bool setKeyerValue(KeyerSettings& settings, std::string_view name, double value) {
    const Named* named = find(name);
    if (!named || !inRange(*named, settings, value))
        return false;
    settings.*(named->member) = value;
    if (named->member == &KeyerSettings::wpm && settings.effectiveWpm > value)
        settings.effectiveWpm = value;
    return true;
}

double keyerValue(const KeyerSettings& settings, std::string_view name) {
    const Named* named = find(name);
    return named ? settings.*(named->member) : NAN;
}

} // namespace brenoxex
