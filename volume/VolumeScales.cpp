/*
 * Converts between bar positions, 16-bit levels and the server's scale in integer arithmetic,
 * rounding through roundedQuotient where a division is needed. Positions count downwards, so these
 * conversions subtract from the bottom or full value.
 */
#include "volume/VolumeScales.h"

#include <algorithm>

namespace volume {

std::uint16_t masterFromMixerPosition(int position) {
    // Position 0 gives 255 steps and 65535, position 254 one step and 257. Positions off the scale
    // count as its nearest end.
    const auto stepsFromBottom =
        static_cast<std::uint64_t>(kMixerBottom - std::clamp(position, 0, kMixerBottom));
    return static_cast<std::uint16_t>(roundedQuotient(stepsFromBottom * kFullVolume, kMixerBottom));
}

// Master 32768 leaves 32767 / 257, about 127.5 but just below, so the position is 127.
int mixerPositionFromMaster(std::uint16_t master) {
    // (1 − v / 65535) × 255 = (65535 − v) / 257, computed exactly.
    return static_cast<int>(
        roundedQuotient(std::uint64_t{kFullVolume} - master, kFullVolume / kMixerBottom));
}

std::uint16_t waveLevelFromPosition(int position) {
    return static_cast<std::uint16_t>(kWaveBottom - std::clamp(position, 0, kWaveBottom));
}

int wavePositionFromLevels(WaveLevels levels) { return kWaveBottom - levels.right; }

std::uint32_t waveWord(WaveLevels levels) {
    return std::uint32_t{levels.left} | (std::uint32_t{levels.right} << 16);
}

std::uint32_t waveWordBothChannels(std::uint16_t level) { return waveWord({level, level}); }

WaveLevels waveLevelsOf(std::uint32_t word) {
    return {static_cast<std::uint16_t>(word & 0xFFFFu), static_cast<std::uint16_t>(word >> 16)};
}

std::uint16_t fromServerVolume(std::uint32_t serverVolume) {
    const std::uint64_t clamped = std::min(serverVolume, kServerFullVolume);
    return static_cast<std::uint16_t>(roundedQuotient(clamped * kFullVolume, kServerFullVolume));
}

// Undone exactly by fromServerVolume: 32768 becomes 32769 here and 32768 again on the way back.
std::uint32_t toServerVolume(std::uint16_t value) {
    return static_cast<std::uint32_t>(
        roundedQuotient(std::uint64_t{value} * kServerFullVolume, kFullVolume));
}

} // namespace volume
