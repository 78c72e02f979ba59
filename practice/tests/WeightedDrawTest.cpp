// The weighted draw behind the weak-character drill, through practice/'s real draw and composer.
#include "practice/GroupComposer.h"
#include "practice/RandomDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using practice::RandomDraw;

// Each count must lie within five standard deviations of its binomial expectation: for a fixed
// seed this either holds or reveals a draw that does not follow its weights.
void expectFrequenciesMatch(const std::vector<long>& counts, const std::vector<double>& weights) {
    double total = 0;
    for (double weight : weights)
        total += weight;
    long draws = 0;
    for (long count : counts)
        draws += count;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Weights need not add up to 1; dividing by the total turns each into the chance of its
        // index.
        const double p = weights[i] / total;
        const double expected = static_cast<double>(draws) * p;
        const double deviation = std::sqrt(static_cast<double>(draws) * p * (1 - p));
        // For a weight of 0 both the expectation and the deviation are 0, so a single draw of that
        // index fails; the 1e-9 only absorbs rounding.
        EXPECT_LE(std::abs(static_cast<double>(counts[i]) - expected), 5 * deviation + 1e-9)
            << "index " << i << ": " << counts[i] << " drawn, " << expected << " expected";
    }
}

TEST(WeightedDraw, FollowsTheWeights) {
    // The weights add up to 8.5, so index 3 should take 4 / 8.5 of the 200000 draws, about 94118,
    // give or take five deviations.
    const std::vector<double> weights{1.0, 2.0, 0.0, 4.0, 1.5};
    RandomDraw draw(11);
    std::vector<long> counts(weights.size());
    for (int i = 0; i < 200000; ++i)
        ++counts.at(draw.weighted(weights));
    EXPECT_EQ(counts[2], 0);
    expectFrequenciesMatch(counts, weights);
}

TEST(WeightedDraw, RefusesWeightsThatCannotBeDrawn) {
    RandomDraw draw(1);
    // The empty list and the two zeros fail on their total, the others on a single weight. {1.0,
    // -1.0} is refused at the -1.0, before its total of 0 is looked at.
    const std::vector<std::vector<double>> unusable{
        {}, {0.0, 0.0}, {1.0, -1.0}, {NAN, 1.0}, {INFINITY, 1.0}};
    for (const auto& weights : unusable)
        EXPECT_THROW(draw.weighted(weights), std::invalid_argument);
}

TEST(WeightedGroups, DrawEachPositionOfTheSetByItsWeight) {
    const std::u16string set = u"abca"; // 'a' twice: its two places add up
    // The weights go by position, not by character: 'a' gets 1 + 1 = 2, 'b' 4 and 'c' 2 out of 8.
    // Of 20000 draws about 5000, 10000 and 5000 are expected.
    const std::vector<double> weights{1.0, 4.0, 2.0, 1.0};
    RandomDraw draw(3);
    std::string sent;
    practice::composeGroups(4000, set, u" ", weights, draw,
                            [&](std::uint8_t symbol) { sent += static_cast<char>(symbol); });
    // These are ASSERTs because the counting below cuts off 7 symbols in front and 2 behind, and
    // would be meaningless with another frame.
    ASSERT_EQ(sent.substr(0, 7), "\rvvv * ");
    ASSERT_EQ(sent.substr(sent.size() - 2), " +");
    std::vector<long> counts(3);
    // Separators are skipped. Any other character outside 'a' to 'c' gives an index beyond the
    // three counts, one below 'a' by wrapping to a huge value, and at() throws.
    for (char symbol : sent.substr(7, sent.size() - 9))
        if (symbol != ' ')
            ++counts.at(static_cast<std::size_t>(symbol - 'a'));
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 4000 * 5);
    expectFrequenciesMatch(counts, {2.0, 4.0, 2.0});
}

TEST(WeightedGroups, RefuseWeightsThatDoNotMatchTheSet) {
    RandomDraw draw(3);
    // Both weights are usable in themselves, so only their number, two for a set of three, can be
    // the reason for the refusal.
    const std::vector<double> weights{1.0, 2.0};
    EXPECT_THROW(practice::composeGroups(2, u"abc", u" ", weights, draw, [](std::uint8_t) {}),
                 std::invalid_argument);
}

} // namespace
