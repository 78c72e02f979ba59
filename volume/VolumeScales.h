#pragma once

#include "volume/VolumeBackend.h"

#include <cstdint>
#include <optional>

// The volume bars' scales. Positions grow downwards: position 0 is the top, the loudest.
namespace volume {

inline constexpr int kMixerBottom = 255;
inline constexpr int kWaveBottom = 65535;
inline constexpr std::uint16_t kFullVolume = 65535;
// The sound server's 100 %, PA_VOLUME_NORM.
inline constexpr std::uint32_t kServerFullVolume = 0x10000;

// numerator / denominator rounded to the nearest integer, halves to the even neighbour.
constexpr std::uint64_t roundedQuotient(std::uint64_t numerator, std::uint64_t denominator) {
    const std::uint64_t quotient = numerator / denominator;
    const std::uint64_t twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1))
        return quotient + 1;
    return quotient;
}

// The master volume a "Mixer" position stands for: 255 steps from 65535 down to 0.
std::uint16_t masterFromMixerPosition(int position);
// The "Mixer" position nearest to a master volume.
int mixerPositionFromMaster(std::uint16_t master);

// The wave level a "Wave" position stands for.
std::uint16_t waveLevelFromPosition(int position);
// The "Wave" position of the levels read at start-up: the bar follows the right channel.
int wavePositionFromLevels(WaveLevels levels);

// The wave-output word: left level in the low 16 bits, right level in the high 16 bits.
std::uint32_t waveWord(WaveLevels levels);
std::uint32_t waveWordBothChannels(std::uint16_t level);
WaveLevels waveLevelsOf(std::uint32_t word);

// The server's 0–100 % (0 … kServerFullVolume) as 0 … 65535 and back; above 100 % reads as full.
std::uint16_t fromServerVolume(std::uint32_t serverVolume);
std::uint32_t toServerVolume(std::uint16_t value);

} // namespace volume
