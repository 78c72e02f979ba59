#pragma once

#include <cstddef>
#include <span>

// The arithmetic of mixing band conditions into the keyed signal, run by run: kept apart so that
// it can be built for speed (see Mixing.cpp).
namespace brenoxex {

inline constexpr std::size_t kMixChunk = 128; // the longest run mixed at once

// The fading's share of its depth across a run: from + step · i at sample i.
struct Fade {
    float from = 0;
    float step = 0;
};

// The levels of a run: one value each (float) while they hold, or one per sample (const float*)
// while they glide.
template <typename Level> struct MixLevels {
    Level signal;
    Level depth; // the fading's
    Level noise;
    Level qrm;
};

// What the band adds, one sample each: noise, the sum of two loops read side by side, and the
// interfering station. Null: that source is off.
struct BandSources {
    const float* noiseA = nullptr;
    const float* noiseB = nullptr;
    const float* qrm = nullptr;
};

// Each sample becomes signal · (1 − depth · share) · sample + noise · (noiseA + noiseB) +
// qrm · qrm sample, clipped to [-1, 1]. Every sample must be finite; a run is at most
// kMixChunk samples.
void mixSteady(std::span<float> run, const MixLevels<float>& levels, const BandSources& band,
               Fade fade);
void mixGliding(std::span<float> run, const MixLevels<const float*>& levels,
                const BandSources& band, Fade fade);

} // namespace brenoxex
