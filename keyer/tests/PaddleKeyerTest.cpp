// The paddle keyer driven as the sound engine drives it: the lines change at given samples, and
// the edges are taken in steps, each up to the edge the keyer said would come next. At 1000
// samples a second and 12 WPM a unit is 100 samples; times in the tables are in units.
#include "keyer/PaddleKeyer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenoxex {
void PrintTo(const KeyEdge& edge, std::ostream* out) {
    *out << (edge.down ? "down@" : "up@") << edge.sample;
}
} // namespace brenoxex

namespace {

using brenoxex::kDahLine;
using brenoxex::kDitLine;
using brenoxex::KeyEdge;
using brenoxex::KeyMode;
using brenoxex::PaddleKeyer;

constexpr int kRate = 1000;
constexpr double kWpm = 12;
constexpr std::uint64_t kUnit = 100;
constexpr int kBoth = kDitLine | kDahLine;

struct LineChange {
    double atUnits;
    int lines;
};

std::uint64_t sampleAt(double units) { return static_cast<std::uint64_t>(units * kUnit); }

// Takes every edge up to `until`, one at a time where nextEdge announced it: each edge must come
// exactly there, and none before it.
void takeEdges(PaddleKeyer& keyer, std::uint64_t until, std::vector<KeyEdge>& edges) {
    for (;;) {
        const std::uint64_t announced = keyer.nextEdge();
        if (announced >= until) {
            EXPECT_TRUE(keyer.edgesUntil(until).empty()) << "an edge came unannounced";
            return;
        }
        const std::vector<KeyEdge> taken = keyer.edgesUntil(announced + 1);
        ASSERT_EQ(taken.size(), 1u) << "at " << announced;
        EXPECT_EQ(taken.front().sample, announced);
        EXPECT_EQ(keyer.down(), taken.front().down);
        edges.push_back(taken.front());
    }
}

std::vector<KeyEdge> keyed(KeyMode mode, const std::vector<LineChange>& changes) {
    PaddleKeyer keyer(kRate, mode, kWpm);
    std::vector<KeyEdge> edges;
    for (const LineChange& change : changes) {
        takeEdges(keyer, sampleAt(change.atUnits), edges);
        keyer.setLines(change.lines, sampleAt(change.atUnits));
    }
    takeEdges(keyer, sampleAt(changes.back().atUnits) + 100 * kUnit, edges);
    EXPECT_FALSE(keyer.down());
    EXPECT_EQ(keyer.nextEdge(), PaddleKeyer::kNever);
    return edges;
}

// The edges of `pattern` keyed without a pause from `start`: each element where the space after
// the one before ends.
std::vector<KeyEdge> ideal(const std::string& pattern, std::uint64_t start) {
    std::vector<KeyEdge> edges;
    for (const char element : pattern) {
        edges.push_back({start, true});
        start += (element == '-' ? 3 : 1) * kUnit;
        edges.push_back({start, false});
        start += kUnit;
    }
    return edges;
}

struct Squeeze {
    const char* name;
    KeyMode mode;
    std::vector<LineChange> changes;
    const char* pattern;
};

void PrintTo(const Squeeze& squeeze, std::ostream* out) { *out << squeeze.name; }

class Squeezes : public testing::TestWithParam<Squeeze> {};

TEST_P(Squeezes, KeyExactlyTheElementsOperatorsExpect) {
    const Squeeze& squeeze = GetParam();
    EXPECT_EQ(keyed(squeeze.mode, squeeze.changes),
              ideal(squeeze.pattern, sampleAt(squeeze.changes.front().atUnits)));
}

// Each element is [start, start + 1 or 3) followed by a space of 1; the next is decided where
// that space ends. Letters that start with a dah are squeezed from the dah paddle, the others
// from the dit paddle.
INSTANTIATE_TEST_SUITE_P(
    PaddleKeyer, Squeezes,
    testing::Values(
        // Iambic A: the keying stops with the element sounding when the squeeze is let go.
        Squeeze{"A_C", KeyMode::IambicA, {{0, kDahLine}, {1, kBoth}, {10.5, 0}}, "-.-."},
        Squeeze{"A_K", KeyMode::IambicA, {{0, kDahLine}, {1, kBoth}, {7, 0}}, "-.-"},
        Squeeze{"A_Q", KeyMode::IambicA, {{0, kDahLine}, {5, kBoth}, {11, 0}}, "--.-"},
        Squeeze{
            "A_Y", KeyMode::IambicA, {{0, kDahLine}, {1, kBoth}, {7, kDahLine}, {11, 0}}, "-.--"},
        Squeeze{"A_F", KeyMode::IambicA, {{0, kDitLine}, {2.5, kBoth}, {8.5, 0}}, "..-."},
        Squeeze{"A_L",
                KeyMode::IambicA,
                {{0, kDitLine}, {0.5, kBoth}, {3, kDitLine}, {8.5, 0}},
                ".-.."},
        Squeeze{"A_R", KeyMode::IambicA, {{0, kDitLine}, {0.5, kBoth}, {6.5, 0}}, ".-."},
        // Iambic B: let go during an element, the squeeze still adds the opposite one.
        Squeeze{"B_C", KeyMode::IambicB, {{0, kDahLine}, {1, kBoth}, {7, 0}}, "-.-."},
        Squeeze{"B_K", KeyMode::IambicB, {{0, kDahLine}, {1, kBoth}, {4.5, 0}}, "-.-"},
        Squeeze{"B_Q", KeyMode::IambicB, {{0, kDahLine}, {5, kBoth}, {8.5, 0}}, "--.-"},
        Squeeze{
            "B_Y", KeyMode::IambicB, {{0, kDahLine}, {1, kBoth}, {4.5, kDahLine}, {11, 0}}, "-.--"},
        Squeeze{"B_F", KeyMode::IambicB, {{0, kDitLine}, {2.5, kBoth}, {5, 0}}, "..-."},
        Squeeze{"B_L",
                KeyMode::IambicB,
                {{0, kDitLine}, {0.5, kBoth}, {3, kDitLine}, {8.5, 0}},
                ".-.."},
        Squeeze{"B_R", KeyMode::IambicB, {{0, kDitLine}, {0.5, kBoth}, {3, 0}}, ".-."},
        // The same release as A's C and R: B keys one element more.
        Squeeze{"B_ExtraAfterC", KeyMode::IambicB, {{0, kDahLine}, {1, kBoth}, {10.5, 0}}, "-.-.-"},
        Squeeze{"B_ExtraAfterR", KeyMode::IambicB, {{0, kDitLine}, {0.5, kBoth}, {6.5, 0}}, ".-.-"},
        // Let go in the space after the element: A stops, B still adds the opposite.
        Squeeze{
            "A_ReleasedInSpace", KeyMode::IambicA, {{0, kDitLine}, {0.5, kBoth}, {5.5, 0}}, ".-"},
        Squeeze{
            "B_ReleasedInSpace", KeyMode::IambicB, {{0, kDitLine}, {0.5, kBoth}, {5.5, 0}}, ".-."},
        // Memories: a paddle tapped during an element is keyed next, in every paddle mode.
        Squeeze{"A_DotMemory",
                KeyMode::IambicA,
                {{0, kDahLine}, {1, kBoth}, {2, kDahLine}, {2.5, 0}},
                "-."},
        Squeeze{"B_DotMemory",
                KeyMode::IambicB,
                {{0, kDahLine}, {1, kBoth}, {2, kDahLine}, {2.5, 0}},
                "-."},
        Squeeze{"A_DashMemory",
                KeyMode::IambicA,
                {{0, kDitLine}, {0.5, 0}, {0.6, kDahLine}, {0.9, 0}},
                ".-"},
        Squeeze{"Ultimatic_DashMemory",
                KeyMode::Ultimatic,
                {{0, kDitLine}, {0.5, 0}, {0.6, kDahLine}, {0.9, 0}},
                ".-"},
        // Tapped during the space after the element: still remembered.
        Squeeze{
            "A_DotMemoryInSpace", KeyMode::IambicA, {{0, kDahLine}, {3.2, kBoth}, {3.5, 0}}, "-."},
        // A held paddle repeats its element; the same paddle closed again during one adds one.
        Squeeze{"A_Dits", KeyMode::IambicA, {{0, kDitLine}, {4.5, 0}}, "..."},
        Squeeze{"A_DitTappedAgain",
                KeyMode::IambicA,
                {{0, kDitLine}, {0.3, 0}, {0.6, kDitLine}, {0.8, 0}},
                ".."},
        // Ultimatic: while both are closed, the paddle closed last repeats.
        Squeeze{"Ultimatic_W", KeyMode::Ultimatic, {{0, kDitLine}, {0.5, kBoth}, {7, 0}}, ".--"},
        Squeeze{"Ultimatic_D", KeyMode::Ultimatic, {{0, kDahLine}, {1, kBoth}, {6.5, 0}}, "-.."},
        Squeeze{"Ultimatic_R",
                KeyMode::Ultimatic,
                {{0, kDitLine}, {0.5, kBoth}, {3, kDitLine}, {6.5, 0}},
                ".-."},
        Squeeze{"Ultimatic_DitClosedAgain",
                KeyMode::Ultimatic,
                {{0, kDitLine}, {0.5, kBoth}, {3, kDahLine}, {3.5, kBoth}, {8.5, 0}},
                ".-.."},
        // Both closed in one sample: the dit first, as the iambic modes alternate from it.
        Squeeze{"A_BothAtOnce", KeyMode::IambicA, {{0, kBoth}, {4.5, 0}}, ".-"}),
    [](const testing::TestParamInfo<Squeeze>& info) { return std::string(info.param.name); });

TEST(PaddleKeyer, StraightKeyPassesTheDitLineThroughToTheSample) {
    PaddleKeyer keyer(kRate, KeyMode::Straight, kWpm);
    const std::vector<std::pair<std::uint64_t, int>> changes = {
        {7, kDitLine},   {8, 0},   {130, kBoth},    {131, kDitLine},
        {400, kDahLine}, {999, 0}, {1000, kDitLine}};
    std::vector<KeyEdge> edges;
    for (const auto& [at, lines] : changes) {
        takeEdges(keyer, at, edges);
        keyer.setLines(lines, at);
    }
    takeEdges(keyer, 5000, edges);
    const std::vector<KeyEdge> expected = {
        {7, true}, {8, false}, {130, true}, {400, false}, {1000, true}};
    EXPECT_EQ(edges, expected);
    EXPECT_TRUE(keyer.down());
}

TEST(PaddleKeyer, TakesUpSpeedAndModeAtTheNextElement) {
    PaddleKeyer keyer(kRate, KeyMode::IambicA, kWpm);
    keyer.setLines(kDitLine, 0);
    std::vector<KeyEdge> edges = keyer.edgesUntil(50);
    keyer.setWpm(24); // half the unit, from the next dit on
    keyer.setMode(KeyMode::Straight);
    keyer.setLines(0, 150);
    keyer.setLines(kDitLine, 300);
    keyer.setLines(0, 333);
    for (const KeyEdge& edge : keyer.edgesUntil(1000))
        edges.push_back(edge);
    // The dit sounding and its space end at 12 WPM; with the paddle released the straight key
    // takes over from there.
    const std::vector<KeyEdge> expected = {{0, true}, {100, false}, {300, true}, {333, false}};
    EXPECT_EQ(edges, expected);

    keyer.setMode(KeyMode::IambicA);
    keyer.setLines(kDahLine, 1000);
    keyer.setLines(0, 1010);
    const std::vector<KeyEdge> fast = {{1000, true}, {1150, false}};
    EXPECT_EQ(keyer.edgesUntil(2000), fast);
}

TEST(PaddleKeyer, LeavesAStraightKeyHeldDownAsItIsLetGo) {
    PaddleKeyer keyer(kRate, KeyMode::Straight, kWpm);
    keyer.setLines(kDitLine, 10);
    EXPECT_EQ(keyer.edgesUntil(20), (std::vector<KeyEdge>{{10, true}}));
    keyer.setMode(KeyMode::IambicA);
    keyer.setLines(kBoth, 500); // the dah paddle is nothing to a straight key
    keyer.setLines(kDahLine, 600);
    keyer.setLines(0, 650);
    keyer.setLines(kDahLine, 1000);
    keyer.setLines(0, 1100);
    const std::vector<KeyEdge> expected = {{600, false}, {1000, true}, {1300, false}};
    EXPECT_EQ(keyer.edgesUntil(2000), expected);
}

TEST(PaddleKeyer, ResetEndsTheElementAndForgetsTheMemories) {
    PaddleKeyer keyer(kRate, KeyMode::IambicB, kWpm);
    keyer.setLines(kBoth, 0);
    EXPECT_EQ(keyer.edgesUntil(50), (std::vector<KeyEdge>{{0, true}}));
    keyer.reset(50);
    keyer.setLines(0, 60);
    EXPECT_EQ(keyer.edgesUntil(1000), (std::vector<KeyEdge>{{50, false}}));
    EXPECT_EQ(keyer.nextEdge(), PaddleKeyer::kNever);
    // Keying afterwards starts afresh.
    keyer.setLines(kDahLine, 1000);
    keyer.setLines(0, 1100);
    EXPECT_EQ(keyer.edgesUntil(2000), (std::vector<KeyEdge>{{1000, true}, {1300, false}}));
}

TEST(PaddleKeyer, ALateChangeCountsFromWhereTheEdgesWereTaken) {
    PaddleKeyer keyer(kRate, KeyMode::Straight, kWpm);
    EXPECT_TRUE(keyer.edgesUntil(500).empty());
    keyer.setLines(kDitLine, 400);
    EXPECT_EQ(keyer.nextEdge(), 500u);
    EXPECT_EQ(keyer.edgesUntil(600), (std::vector<KeyEdge>{{500, true}}));
}

} // namespace
