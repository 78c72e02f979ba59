/*
 * Finds a cut point by rounding up to a frame boundary and checking that enough silence remains
 * around it.
 */
#include "audiofile/Junction.h"

#include <algorithm>

namespace audiofile {

std::optional<std::uint64_t> junctionIn(std::uint64_t silenceBegin, std::uint64_t silenceEnd,
                                        std::uint64_t earliest, std::uint64_t frame,
                                        std::uint64_t before, std::uint64_t after) {
    if (frame == 0)
        return std::nullopt;
    const std::uint64_t from = std::max(silenceBegin + before, earliest);
    // With frame 100, from 250 gives 349 / 100 * 100 = 300; 300 itself stays 300.
    const std::uint64_t junction = (from + frame - 1) / frame * frame;
    if (junction + after > silenceEnd || junction < silenceBegin + before)
        return std::nullopt;
    return junction;
}

} // namespace audiofile
