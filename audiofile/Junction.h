#pragma once

#include <cstdint>
#include <optional>

// Where a compressed file may be cut into parts that separate encoders take on at once.
namespace audiofile {

// The first sample in a silent stretch [silenceBegin, silenceEnd) that lies on a multiple of
// `frame` (counted from the file's start), at or past `earliest`, with at least `before` silent
// samples ahead of it and `after` behind it inside the stretch. Nothing when none fits.
std::optional<std::uint64_t> junctionIn(std::uint64_t silenceBegin, std::uint64_t silenceEnd,
                                        std::uint64_t earliest, std::uint64_t frame,
                                        std::uint64_t before, std::uint64_t after);

} // namespace audiofile
