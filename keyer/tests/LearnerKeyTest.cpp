// The learner's key block by block, as the keyer's thread renders it: changes that arrive after
// the block they fell in keep their lengths.
#include "keyer/LearnerKey.h"

#include <gtest/gtest.h>

#include <vector>

namespace brenoxex {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 480; // 10 ms

struct Change {
    int lines;
    std::uint64_t at;   // the sample the key changed at
    std::uint64_t told; // the block rendered when the keyer heard of it
};

// Renders `blocks` blocks, telling each change once its block has been rendered; returns the
// decoded marks' lengths in samples.
std::vector<std::uint64_t> marksOf(const std::vector<Change>& changes, int blocks) {
    LearnerKey key(kRate);
    std::vector<float> out(kBlock);
    std::size_t next = 0;
    for (int block = 0; block < blocks; ++block) {
        for (; next < changes.size() && changes[next].told <= static_cast<std::uint64_t>(block);
             ++next)
            key.setLines(changes[next].lines, changes[next].at);
        key.render(out, KeyerSettings{});
    }
    std::vector<std::uint64_t> marks;
    while (auto element = key.takeElement())
        if (element->kind == ElementKind::Dit || element->kind == ElementKind::Dah)
            marks.push_back(element->samples);
    return marks;
}

TEST(LearnerKey, changesHeardLateKeepTheirLengths) {
    // Taps of 2400 samples (50 ms), told on time or only once a later block has been rendered.
    struct Case {
        const char* what;
        std::vector<Change> changes;
        std::vector<std::uint64_t> marks;
    };
    const std::vector<Case> cases{
        {"on time", {{1, 1000, 2}, {0, 3400, 7}}, {2400}},
        {"both in one late block", {{1, 100, 6}, {0, 2500, 6}}, {2400}},
        {"closed late, opened on time", {{1, 100, 3}, {0, 2500, 5}}, {2400}},
        {"two taps, the first late",
         {{1, 100, 6}, {0, 2500, 6}, {1, 4900, 10}, {0, 7300, 15}},
         {2400, 2400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marksOf(c.changes, 600), c.marks) << c.what;
}

} // namespace
} // namespace brenoxex
