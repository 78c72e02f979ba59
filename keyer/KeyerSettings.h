#pragma once

#include <cmath>
#include <string_view>

namespace brenoxex {

// Everything a learner can set about the keyed sound. Plain values: the exchange guards one copy
// and the engine takes a snapshot of it at each character.
struct KeyerSettings {
    double wpm = 20;               // character speed, 5 … 80 WPM
    double effectiveWpm = 20;      // Farnsworth effective speed, 5 … wpm
    double toneHz = 700;           // 300 … 1500
    double riseMs = 5;             // rise and fall time, 1 … 15
    double noiseSnrDb = NAN;       // −10 … +30 dB in noiseBandwidthHz; NaN = off (default)
    double noiseBandwidthHz = 500; // 100 … 3000
    double qsbDepth = 0;           // 0 … 1 (0 = off)
    double qsbPeriodS = 10;        // 2 … 30
    double qrmOffsetHz = 400;      // −1000 … −50 or 50 … 1000
    double qrmLevelDb = NAN;       // −30 … +10 dB relative to the signal; NaN = off (default)
};

// The C interface's names: "wpm", "effective_wpm", "tone_hz", "rise_ms", "noise_snr_db",
// "noise_bandwidth_hz", "qsb_depth", "qsb_period_s", "qrm_offset_hz", "qrm_level_db".
// True and applied when the name is known and the value in range (NaN accepted only where it
// means off); false and nothing changed otherwise. Setting wpm below effectiveWpm lowers
// effectiveWpm with it.
bool setKeyerValue(KeyerSettings& settings, std::string_view name, double value);
// NaN for an unknown name.
double keyerValue(const KeyerSettings& settings, std::string_view name);

} // namespace brenoxex
