/*
 * Tests the arithmetic behind the copy checks on plain values, with no window and no statistics
 * file. Texts go through alignCopy; its cells are compared in a short notation, or added up and
 * held against the least cost of the full table. Tallies, the rule for the next session and the
 * drill weights are then checked on results of that kind. The last tests cover what the charts
 * draw: thinned points, averages, label steps and time stamps. No state is shared between tests,
 * so their order does not matter.
 */
#include "copycheck/CopyAlignment.h"
#include "copycheck/CopyProgress.h"
#include "practice/RandomDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace copycheck;

// The marks in a short notation: a right character as itself, a wrong one as [sent:typed], a
// missed one as (sent), an extra one as {typed}.
std::string describe(const std::vector<AlignedCell>& cells) {
    std::string text;
    for (const AlignedCell& cell : cells) {
        // Narrowing to char is right for ASCII alone, so the rows of the table keep to ASCII. Both
        // characters are taken from each cell, but a branch uses just those its mark has.
        const char sent = static_cast<char>(cell.sent);
        const char typed = static_cast<char>(cell.typed);
        switch (cell.mark) {
        case Mark::Correct:
            text += sent;
            break;
        case Mark::Wrong:
            text += std::string("[") + sent + ":" + typed + "]";
            break;
        case Mark::Missed:
            text += std::string("(") + sent + ")";
            break;
        case Mark::Extra:
            text += std::string("{") + typed + "}";
            break;
        }
    }
    return text;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// nothing but letters, digits and underscores. The marks are in the notation of describe, spaces
// included, while score and extras leave spaces out.
struct AlignmentCase {
    const char* name;
    std::u16string sent;
    std::u16string copy;
    std::string marks;
    int score;
    int extras;
};

class CopyAlignmentTable : public testing::TestWithParam<AlignmentCase> {};

TEST_P(CopyAlignmentTable, MarksEverySentCharacterAndScores) {
    const AlignmentCase& c = GetParam();
    const CopyAlignment alignment = alignCopy(c.sent, c.copy);
    EXPECT_EQ(describe(alignment.cells), c.marks);
    EXPECT_EQ(alignment.score, c.score);
    EXPECT_EQ(alignment.extraCount, c.extras);
    // Each sent character must land in exactly one of three counts. Extras stay outside the sum,
    // because they answer to nothing that was sent.
    EXPECT_EQ(alignment.sentCount,
              alignment.rightCount + alignment.wrongCount + alignment.missedCount);
}

// Spaces are marked but not counted: MissedGroup has 10 of 15 letters right, 66.7, so 67 %, and
// GroupsRunTogether keeps 100 % without its space. Extras cost nothing, and the tail of
// CopyLongerThanSent shows six marks but counts 5. Some rows settle ties: Swap could also be one
// missed and one extra at the same cost of 2, yet two wrong characters are expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyAlignmentTable,
    testing::Values(
        AlignmentCase{"AllRight", u"abcde fghij", u"abcde fghij", "abcde fghij", 100, 0},
        AlignmentCase{"OneMissed", u"abcde fghij", u"abde fghij", "ab(c)de fghij", 90, 0},
        AlignmentCase{"OneExtra", u"abcde fghij", u"abcxde fghij", "abc{x}de fghij", 100, 1},
        AlignmentCase{"OneWrong", u"abcde fghij", u"abxde fghij", "ab[c:x]de fghij", 90, 0},
        AlignmentCase{"Swap", u"abcde fghij", u"abdce fghij", "ab[c:d][d:c]e fghij", 80, 0},
        AlignmentCase{"MissedGroup", u"abcde fghij klmno", u"abcde klmno",
                      "abcde( )(f)(g)(h)(i)(j) klmno", 67, 0},
        AlignmentCase{"MissedCharacterLeavesLaterGroupsRight", u"abcde fghij klmno pqrst",
                      u"abde fghij klmno pqrst", "ab(c)de fghij klmno pqrst", 95, 0},
        AlignmentCase{"EmptyCopy", u"ab cd", u"", "(a)(b)( )(c)(d)", 0, 0},
        AlignmentCase{"CopyLongerThanSent", u"abcde", u"abcde fghij", "abcde{ }{f}{g}{h}{i}{j}",
                      100, 5},
        AlignmentCase{"MixedCaseAndExtraSpaces", u"AbCdE  fGhIj\r\n", u"  abcde     FGHIJ ",
                      "abcde fghij", 100, 0},
        AlignmentCase{"GroupsRunTogether", u"abcde fghij", u"abcdefghij", "abcde( )fghij", 100, 0},
        AlignmentCase{"NothingSent", u"", u"abc", "{a}{b}{c}", 0, 3},
        AlignmentCase{"SignsAndDigits", u"73 =? /", u"73 =7 /", "73 =[?:7] /", 80, 0}),
    [](const testing::TestParamInfo<AlignmentCase>& info) { return info.param.name; });

// Runs of blanks, tabs and line ends become one space, and those at either end go. Capitals beyond
// ASCII are lowered too, and a text of white space alone becomes empty.
TEST(CopyAlignment, NormalisesCaseAndWhiteSpace) {
    EXPECT_EQ(normalizeCopyText(u"  Ab\t\tCD\r\nÄÖÜ ß  "), u"ab cd äöü ß");
    EXPECT_EQ(normalizeCopyText(u" \r\n "), u"");
}

// The last two lines guard the top of the scale: 199 of 200 is 99.5 and would round up to 100, but
// is held at 99. With nothing sent the score is 0, not a division by zero.
TEST(CopyAlignment, ScoresInWholePerCentRoundedToTheNearest) {
    EXPECT_EQ(scorePercent(2, 3), 67);
    EXPECT_EQ(scorePercent(6, 7), 86);
    EXPECT_EQ(scorePercent(1, 8), 13); // 12.5 goes up
    EXPECT_EQ(scorePercent(899, 1000), 90);
    EXPECT_EQ(scorePercent(9, 10), 90);
    EXPECT_EQ(scorePercent(1, 300), 0);
    EXPECT_EQ(scorePercent(0, 0), 0);
    // 100 % only when every character was right.
    EXPECT_EQ(scorePercent(199, 200), 99);
    EXPECT_EQ(scorePercent(200, 200), 100);
}

// Random texts of groups with random slips: the banded alignment must cost exactly what the
// full table says is the least, and account for every sent and typed character.
TEST(CopyAlignment, BandedAlignmentIsAsCheapAsTheFullTable) {
    practice::RandomDraw random(2024);
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int round = 0; round < 300; ++round) {
        std::u16string sent;
        // The first 250 rounds have 1 to 12 groups. The other 50 go up to 120 groups, 719
        // characters with the spaces, where a narrow band has more room to go astray.
        const std::size_t groups = 1 + random.below(round < 250 ? 12 : 120);
        for (std::size_t g = 0; g < groups; ++g) {
            if (g > 0)
                sent += u' ';
            for (int i = 0; i < 5; ++i)
                sent += letters[random.below(letters.size())];
        }
        std::u16string copy;
        // A slip is drawn for one character in 2 to 31, and one draw in four of those leaves the
        // character as it is. At 2, about 3 characters in 8 are changed.
        const std::size_t slipEvery = 2 + random.below(30);
        for (char16_t unit : sent) {
            switch (random.below(slipEvery) == 0 ? random.below(4) : 3) {
            case 0: // missed
                break;
            case 1: // extra
                copy += letters[random.below(letters.size())];
                copy += unit;
                break;
            case 2: // wrong
                // A space is kept here, so spaces change only by being missed or by a letter put
                // before them. The letter drawn may happen to be the right one, which is harmless
                // since the cost expected is worked out from the finished copy.
                copy += unit == u' ' ? u' ' : letters[random.below(letters.size())];
                break;
            default:
                copy += unit;
            }
        }
        // The tail makes the copy 20 characters longer than its slips alone would, so the best
        // path ends well off the diagonal.
        if (round % 10 == 0)
            copy += u" tail of extra words";
        const CopyAlignment alignment = alignCopy(sent, copy);
        int cost = 0;
        std::u16string sentBack;
        std::u16string typedBack;
        for (const AlignedCell& cell : alignment.cells) {
            // A wrong, a missed and an extra character cost 1 alike, so the sum can be compared
            // with the full table's figure.
            cost += cell.mark == Mark::Correct ? 0 : 1;
            if (cell.mark != Mark::Extra)
                sentBack += cell.sent;
            if (cell.mark != Mark::Missed)
                typedBack += cell.typed;
        }
        // The cost alone would not show a cell lost or out of order. Without the extras the cells
        // must spell the sent text, and without the missed ones the typed text, both as normalised
        // before aligning.
        ASSERT_EQ(cost, fullAlignmentCost(sent, copy)) << "round " << round;
        ASSERT_EQ(sentBack, normalizeCopyText(sent));
        ASSERT_EQ(typedBack, normalizeCopyText(copy));
    }
}

// Compared place by place, one lost letter would shift the 5996 characters after it. The count is
// 5000 although the text has 5999 characters, as its 999 spaces are not counted.
TEST(CopyAlignment, AMissedCharacterEarlyInAThousandGroupsCostsOnlyThatCharacter) {
    practice::RandomDraw random(5);
    std::u16string sent;
    for (int g = 0; g < 1000; ++g) {
        if (g > 0)
            sent += u' ';
        for (int i = 0; i < 5; ++i)
            sent += static_cast<char16_t>(u'a' + random.below(26));
    }
    std::u16string copy = sent;
    copy.erase(2, 1);
    const CopyAlignment alignment = alignCopy(sent, copy);
    EXPECT_EQ(alignment.sentCount, 5000);
    EXPECT_EQ(alignment.rightCount, 4999);
    EXPECT_EQ(alignment.missedCount, 1);
}

// In "aab ba" against "axb bx" a is sent three times, right once and taken for x twice, while b is
// right both times. The size of 2 shows that the space gets no tally.
TEST(CopyAlignment, TalliesEachSentCharacterAndWhatItWasTakenFor) {
    const CopyAlignment alignment = alignCopy(u"aab ba", u"axb bx");
    const auto tallies = tallyCharacters(alignment);
    ASSERT_EQ(tallies.size(), 2u);
    EXPECT_EQ(tallies.at(u'a'), (CharacterTally{3, 1, {{u'x', 2}}}));
    EXPECT_EQ(tallies.at(u'b'), (CharacterTally{2, 2, {}}));
    // A missed character counts as sent and not right, and was taken for nothing.
    const auto missed = tallyCharacters(alignCopy(u"ab", u"a"));
    EXPECT_EQ(missed.at(u'b'), (CharacterTally{1, 0, {}}));
}

// One row: the checks from oldest to latest, the session asked about, and whether the next one may
// be offered. In a check the session stands first and the score last.
struct ProgressCase {
    const char* name;
    std::vector<SessionCheck> checks;
    int session;
    bool ready;
};

class LessonProgressTable : public testing::TestWithParam<ProgressCase> {};

TEST_P(LessonProgressTable, ReadyAfterThreeChecksOfTheSessionAtNinetyOrMore) {
    EXPECT_EQ(readyForNextSession(GetParam().checks, GetParam().session), GetParam().ready);
}

// What counts is the latest three checks that belong to the session, each at 90 or more. In
// OtherSessionsAndFreeTextDoNotCount the 40 of session 3 and the 10 with a 3 in the middle are
// passed over, which leaves 95, 91 and 99. Session 0 is never ready, even after three scores of
// 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessonProgressTable,
    testing::Values(ProgressCase{"ThreeAtNinety", {{4, 1, 90}, {4, 2, 95}, {4, 1, 100}}, 4, true},
                    ProgressCase{"OnlyTwo", {{4, 1, 95}, {4, 1, 100}}, 4, false},
                    ProgressCase{"LastBelow", {{4, 1, 95}, {4, 1, 100}, {4, 1, 89}}, 4, false},
                    ProgressCase{"EarlierLowScoreNoLongerCounts",
                                 {{4, 1, 20}, {4, 1, 95}, {4, 2, 92}, {4, 1, 90}},
                                 4,
                                 true},
                    ProgressCase{"OtherSessionsAndFreeTextDoNotCount",
                                 {{4, 1, 95}, {3, 1, 40}, {4, 3, 10}, {4, 1, 91}, {4, 2, 99}},
                                 4,
                                 true},
                    ProgressCase{
                        "ChecksOfAnotherSession", {{3, 1, 95}, {3, 1, 95}, {3, 1, 95}}, 4, false},
                    ProgressCase{"NoSession", {{0, 1, 100}, {0, 1, 100}, {0, 1, 100}}, 0, false}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

struct WeightCase {
    const char* name;
    CharacterCounts counts;
    double weight;
};

class DrillWeightTable : public testing::TestWithParam<WeightCase> {};

TEST_P(DrillWeightTable, GrowsWithTheErrorRateBetweenOneAndFour) {
    EXPECT_DOUBLE_EQ(drillWeight(GetParam().counts), GetParam().weight);
}

// The counts are sent, then right. The weights follow 1 + 10 × error rate, capped at 4: 19 of 20
// right gives 1.5, 7 of 10 gives 4, and 0 of 4 would give 11 but stays at 4. A character never
// sent weighs 1, like one always right.
INSTANTIATE_TEST_SUITE_P(Cases, DrillWeightTable,
                         testing::Values(WeightCase{"NeverSent", {0, 0}, 1.0},
                                         WeightCase{"AlwaysRight", {50, 50}, 1.0},
                                         WeightCase{"OneInTwentyWrong", {20, 19}, 1.5},
                                         WeightCase{"OneInTenWrong", {100, 90}, 2.0},
                                         WeightCase{"ThreeInTenWrong", {10, 7}, 4.0},
                                         WeightCase{"AlwaysWrong", {4, 0}, 4.0}),
                         [](const testing::TestParamInfo<WeightCase>& info) {
                             return info.param.name;
                         });

// The weights go by position, so the a that stands twice in the set gets its 2.0 twice. Q finds
// the counts of q, at 50 % wrong and so capped at 4, and x without counts gets 1.
TEST(DrillWeights, OneWeightPerPositionOfTheSetLookedUpWithoutCase) {
    const std::map<char16_t, CharacterCounts> recent{{u'a', {10, 9}}, {u'q', {10, 5}}};
    EXPECT_EQ(drillWeights(u"aQxa", recent), (std::vector<double>{2.0, 4.0, 1.0, 2.0}));
    EXPECT_TRUE(drillWeights(u"", recent).empty());
}

TEST(PointsForDrawing, KeepSmallLinesAndEachSpansExtremesOfLargeOnes) {
    const std::vector<ChartPoint> few{{0, 50}, {1, 60}, {2, 40}};
    // Three points are kept whole even for a width of 1: up to four points may be drawn per span,
    // as the limit of 40 for ten spans below shows.
    EXPECT_EQ(pointsForDrawing(few, 1), few);

    std::vector<ChartPoint> many;
    // The formula gives values from 0 to 100, so the 500 and the -5 set below stand clear of the
    // rest. Both fall into the span from 500 to 599.
    for (int i = 0; i < 1000; ++i)
        many.push_back({double(i), double((i * 37) % 101)});
    many[500].y = 500; // a peak that must survive
    many[501].y = -5;  // and a trough
    const std::vector<ChartPoint> drawn = pointsForDrawing(many, 10);
    EXPECT_LE(drawn.size(), 40u);
    EXPECT_EQ(drawn.front(), many.front());
    EXPECT_EQ(drawn.back(), many.back());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), many[500]), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), many[501]), drawn.end());
    // Every span of 100 keeps its highest and lowest point.
    for (int span = 0; span < 10; ++span) {
        const auto begin = many.begin() + span * 100;
        // Any 100 neighbouring values here differ from each other, so a span has one lowest and
        // one highest point. With ties, the point found here might not be the one that was kept.
        const auto [low, high] = std::minmax_element(
            begin, begin + 100, [](const auto& a, const auto& b) { return a.y < b.y; });
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), *low), drawn.end()) << span;
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), *high), drawn.end()) << span;
    }
}

// The first scores have fewer before them and are averaged over what there is: 100, then 180 / 2 =
// 90, and from the third on over three, ending with (60 + 100 + 0) / 3.
TEST(MovingAverage, AveragesEachScoreWithTheOnesBeforeIt) {
    const std::vector<int> scores{100, 80, 60, 100, 0};
    EXPECT_EQ(movingAverage(scores, 3), (std::vector<double>{100, 90, 80, 80, 160.0 / 3}));
    EXPECT_EQ(movingAverage(scores, 1), (std::vector<double>{100, 80, 60, 100, 0}));
    EXPECT_TRUE(movingAverage({}, 10).empty());
}

// Symbols never keyed are cut from the end of the latest sends, across sends where needed.
TEST(KeyedLengths, CutTheUnkeyedCharactersFromTheEnd) {
    using Lengths = std::vector<std::size_t>;
    // Each row holds the lengths put, the number of symbols unkeyed and the lengths left. A send
    // cut to nothing stays as 0, so the results still match the sends by position.
    const std::vector<std::tuple<Lengths, std::size_t, Lengths>> cases{
        {{10}, 0, {10}},           // stopped between characters
        {{10}, 3, {7}},            // the last three never keyed
        {{10}, 10, {0}},           // nothing of it keyed
        {{4, 6}, 8, {2, 0}},       // the later send not at all, the earlier one in part
        {{4, 6}, 50, {0, 0}},      // more than was put: nothing is left, nothing goes negative
        {Lengths{}, 5, Lengths{}}, // no send
    };
    for (const auto& [lengths, unkeyed, keyed] : cases)
        EXPECT_EQ(keyedLengths(lengths, unkeyed), keyed) << unkeyed;
}

// A chart of checks labels whole check numbers, at most about ten of them.
TEST(CheckNumberStep, LabelsAtMostAboutTenNumbers) {
    // Each row is a number of checks and its step. Steps grow as 1, 2, 5, 10: 20 checks at step 2
    // make ten labels, 21 would make more and go to 5. No checks still give 1, never a step of
    // zero.
    const std::vector<std::pair<std::size_t, std::size_t>> cases{
        {0, 1}, {1, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 5}, {50, 5}, {51, 10}, {100000, 10000}};
    for (const auto& [checks, step] : cases)
        EXPECT_EQ(checkNumberStep(checks), step) << checks;
}

// Time stamps a calendar cannot show are left off the charts.
TEST(DrawableTime, KeepsOnlyTheCalendarsRange) {
    // Both ends of the range belong to it, and one millisecond beyond either is refused.
    EXPECT_TRUE(drawableTime(0));
    EXPECT_TRUE(drawableTime(kLatestDrawnTimeMs));
    EXPECT_FALSE(drawableTime(-1));
    EXPECT_FALSE(drawableTime(kLatestDrawnTimeMs + 1));
    EXPECT_FALSE(drawableTime(std::numeric_limits<std::int64_t>::max()));
}

} // namespace
