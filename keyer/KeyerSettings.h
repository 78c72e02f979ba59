#pragma once

#include <cmath>
#include <span>
#include <string_view>

namespace brenoxex {

// Everything a learner can set about the keyed sound, at its defaults. Plain values: the exchange
// guards one copy and the engine takes a snapshot of it at each character.
struct KeyerSettings {
    double wpm = 20;               // character speed, 5 … 80 WPM
    double effectiveWpm = 20;      // Farnsworth effective speed, 5 … wpm
    double toneHz = 700;           // 300 … 1500
    double riseMs = 5;             // rise and fall time, 1 … 15
    double noiseSnrDb = NAN;       // −10 … +30 dB in noiseBandwidthHz; NaN = off (default)
    double noiseBandwidthHz = 500; // 100 … 3000
    double qsbDepth = 0;           // 0 … 1 (0 = off)
    double qsbPeriodS = 10;        // 2 … 30
    // −1000 … −50 or 50 … 1000; the default lies inside the default noise band (tone ± 250 Hz),
    // so that noise and interference are heard together.
    double qrmOffsetHz = 200;
    double qrmLevelDb = NAN; // −30 … +10 dB relative to the signal; NaN = off (default)
    // The learner's key: 0 straight key, 1 iambic A, 2 iambic B, 3 ultimatic (whole numbers only).
    double keyMode = 0;
    double keyWpm = 20; // the paddle keyer's speed, 5 … 60 WPM
};

// One keyer value as the C interface names it, with its range: the one table of ranges and
// defaults that the keyer checks and the keyer window shows.
struct KeyerValue {
    std::string_view name;
    double KeyerSettings::*member;
    double min;
    double max;
    bool nanMeansOff; // NaN is accepted and switches the value's condition off

    double defaultValue() const { return KeyerSettings{}.*member; }
};

// The interferer may not sit within this many hertz of the signal: it would be no interferer.
inline constexpr double kQrmOffsetHole = 50;

// Every value, in the order they are best applied (the character speed before the effective
// speed, which may not exceed it). The effective speed goes at most up to the character speed;
// the interferer's offset is refused within ±kQrmOffsetHole.
std::span<const KeyerValue> keyerValues();
// nullptr for an unknown name.
const KeyerValue* findKeyerValue(std::string_view name);

// The C interface's names: "wpm", "effective_wpm", "tone_hz", "rise_ms", "noise_snr_db",
// "noise_bandwidth_hz", "qsb_depth", "qsb_period_s", "qrm_offset_hz", "qrm_level_db", "key_mode",
// "key_wpm".
// True and applied when the name is known and the value in range (NaN accepted only where it
// means off); false and nothing changed otherwise. Setting wpm below effectiveWpm lowers
// effectiveWpm with it.
bool setKeyerValue(KeyerSettings& settings, std::string_view name, double value);
// NaN for an unknown name.
double keyerValue(const KeyerSettings& settings, std::string_view name);

} // namespace brenoxex
