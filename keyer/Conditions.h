#pragma once

#include "keyer/KeyerSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Band conditions: noise, fading (QSB) and an interfering station (QRM), mixed into the clean
// keyed signal. The same code serves the live keyer and the files, so both sound alike.
namespace brenoxex {

inline constexpr float kCleanLevel = 0.5f; // −6 dBFS, headroom for noise

// The band the noise fills for a tone and bandwidth: centred on the tone where it fits, moved up
// to start at kLowestNoiseHz for low tones with wide bandwidths and kept below 0.45 × the sample
// rate, its width kept where possible.
inline constexpr double kLowestNoiseHz = 50;
struct NoiseBand {
    double lowHz;
    double highHz;
};
NoiseBand noiseBandOf(double toneHz, double bandwidthHz, int sampleRate);

// Which conditions a setting turns on.
bool noiseOn(const KeyerSettings& settings);  // SNR a number not above 30 dB
bool fadingOn(const KeyerSettings& settings); // depth above 0
bool qrmOn(const KeyerSettings& settings);    // level a number
bool anyConditionOn(const KeyerSettings& settings);

// The signal's key-down amplitude in the output: kCleanLevel, lowered when loud noise or
// interference would otherwise run past full scale (the signal keeps its level against them, so
// the SNR and the interferer's level hold).
float signalLevelFor(const KeyerSettings& settings);

// The interferer's tone: ours plus the offset, mirrored at 0 Hz as a receiver hears a station
// on the other side of zero beat, and never below kLowestNoiseHz.
double qrmToneHz(const KeyerSettings& settings);

class Conditions {
public:
    Conditions(int sampleRate, std::uint64_t seed);
    ~Conditions();
    Conditions(Conditions&&) noexcept;
    Conditions& operator=(Conditions&&) noexcept;

    // In place: takes a block of the clean signal (peak 1.0) and turns it into the final output in
    // [-1, 1]: the signal at the output level, faded, plus noise and interference as `settings`
    // ask. With every condition off this is exactly a multiplication by kCleanLevel.
    //
    // The band (noise and interference) runs on as long as blocks come, silence included, and
    // fades in over kBandRampMs when it starts. Level changes glide over kBandRampMs, so a
    // setting changed in the middle of a send never clicks.
    void process(std::span<float> block, const KeyerSettings& settings);

    // Ends the band after a send: writes noise and interference fading to silence over
    // kBandRampMs (no signal) and returns how many samples that took, at most out.size(); call it
    // until it returns less than out.size(). 0 when the band is silent already. The next process()
    // fades the band in again. A live engine calls this before it stops pulling blocks while idle.
    std::size_t fadeOut(std::span<float> out, const KeyerSettings& settings);

    static constexpr double kBandRampMs = 20;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace brenoxex
