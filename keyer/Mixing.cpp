#include "keyer/Mixing.h"

#include <algorithm>
#include <array>

// Built without NaNs or signed zeros to honour (every sample is finite, and the sign of a
// clipped zero is inaudible): the compiler then clips with min and max instructions and runs the
// whole mix several samples at a time. Each entry point is built twice, for AVX2 and for any
// x86-64 (or once elsewhere), and the loader picks the one the processor runs.
namespace brenoxex {

namespace {

// 0, 1, 2, … read from a table: the fading's glide runs several samples at a time.
constexpr std::array<float, kMixChunk> kIndex = [] {
    std::array<float, kMixChunk> index{};
    for (std::size_t i = 0; i < kMixChunk; ++i)
        index[i] = static_cast<float>(i);
    return index;
}();

inline float levelAt(const float* __restrict levels, std::size_t i) { return levels[i]; }
inline float levelAt(float level, std::size_t) { return level; }

// Only the sources that are on are read: a source that is off costs nothing.
template <bool withNoise, bool withQrm, typename Level>
[[gnu::always_inline]] inline void mixRun(std::span<float> run, const MixLevels<Level>& level,
                                          const BandSources& band, Fade fade) {
    float* __restrict out = run.data();
    const float* __restrict noiseA = band.noiseA;
    const float* __restrict noiseB = band.noiseB;
    const float* __restrict qrm = band.qrm;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const float gain = 1 - levelAt(level.depth, i) * (fade.from + fade.step * kIndex[i]);
        float mixed = out[i] * levelAt(level.signal, i) * gain;
        if constexpr (withNoise)
            mixed += levelAt(level.noise, i) * (noiseA[i] + noiseB[i]);
        if constexpr (withQrm)
            mixed += levelAt(level.qrm, i) * qrm[i];
        out[i] = std::min(1.0f, std::max(-1.0f, mixed));
    }
}

template <typename Level>
[[gnu::always_inline]] inline void mixAny(std::span<float> run, const MixLevels<Level>& level,
                                          const BandSources& band, Fade fade) {
    const bool noise = band.noiseA && band.noiseB;
    if (noise && band.qrm)
        mixRun<true, true>(run, level, band, fade);
    else if (noise)
        mixRun<true, false>(run, level, band, fade);
    else if (band.qrm)
        mixRun<false, true>(run, level, band, fade);
    else
        mixRun<false, false>(run, level, band, fade);
}

} // namespace

#if defined(__x86_64__)
#define MARLEK_MIX_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define MARLEK_MIX_CLONES
#endif

MARLEK_MIX_CLONES void mixSteady(std::span<float> run, const MixLevels<float>& levels,
                                 const BandSources& band, Fade fade) {
    mixAny(run, levels, band, fade);
}

MARLEK_MIX_CLONES void mixGliding(std::span<float> run, const MixLevels<const float*>& levels,
                                  const BandSources& band, Fade fade) {
    mixAny(run, levels, band, fade);
}

} // namespace brenoxex
