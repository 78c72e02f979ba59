#include "audiofile/Junction.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(Junction, LiesOnAFrameWithSilenceBeforeAndAfter) {
    struct Case {
        std::uint64_t begin, end, earliest, frame, before, after;
        std::optional<std::uint64_t> junction;
    };
    const Case cases[] = {
        // A long gap: the first frame boundary with enough silence before it.
        {1000, 10000, 0, 576, 1152, 576, 2304},
        // Exactly on a boundary: the silence before may be exactly enough.
        {1152, 10000, 0, 576, 1152, 576, 2304},
        {1153, 10000, 0, 576, 1152, 576, 2880},
        // Not before the earliest allowed sample.
        {1000, 10000, 5000, 576, 1152, 576, 5184},
        // The silence after must fit in the gap too.
        {1000, 2879, 0, 576, 1152, 576, std::nullopt},
        {1000, 2880, 0, 576, 1152, 576, 2304},
        // Too short a gap, or one that ends before the earliest sample.
        {0, 1500, 0, 576, 1152, 576, std::nullopt},
        {0, 10000, 9500, 576, 1152, 576, std::nullopt},
        // MPEG-1 frames.
        {0, 100000, 0, 1152, 1152, 1152, 1152},
        {10, 100000, 0, 1152, 1152, 1152, 2304},
        // No frame size: never.
        {0, 100000, 0, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.begin << "…" << c.end << " from " << c.earliest << " frame " << c.frame);
        EXPECT_EQ(audiofile::junctionIn(c.begin, c.end, c.earliest, c.frame, c.before, c.after),
                  c.junction);
    }
}

} // namespace
