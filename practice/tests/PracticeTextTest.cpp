/*
 * Pins down the practice text functions by comparing their results with literal expectations. The
 * group tests send through a fixed seed into a vector instead of the keyer, then look either at
 * the frame, with the drawn characters masked, or at the characters between opener and end sign.
 * The remaining tests cover reading the count, framing and reporting free text, the monitor's
 * display of a symbol, the lesson table, and taking the practice back out of a framed text.
 */
#include "practice/BufferMonitor.h"
#include "practice/CountText.h"
#include "practice/FreeText.h"
#include "practice/GroupComposer.h"
#include "practice/LessonSessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using practice::composeGroups;
using practice::RandomDraw;

// The fixed default seed makes a call with the same arguments give the same symbols on each run;
// tests that count frequencies pass a seed of their own.
std::vector<std::uint8_t> compose(int count, std::u16string_view set, std::u16string_view separator,
                                  std::uint64_t seed = 7) {
    RandomDraw draw(seed);
    std::vector<std::uint8_t> symbols;
    composeGroups(count, set, separator, draw, [&](std::uint8_t s) { symbols.push_back(s); });
    return symbols;
}

std::string asText(const std::vector<std::uint8_t>& symbols) {
    return std::string(symbols.begin(), symbols.end());
}

// Replaces every drawn character of a send by '#', so that its frame can be compared exactly.
std::string shape(const std::vector<std::uint8_t>& symbols, std::string_view drawable) {
    std::string text = asText(symbols);
    // The opener "\rvvv * " takes indices 0 to 6 and the end sign " +" the last two, so neither is
    // masked even if the set held one of their characters. Writing the bound as i + 2 keeps it
    // from wrapping around when the text is shorter than two symbols.
    const std::size_t body = 7;
    for (std::size_t i = body; i + 2 < text.size(); ++i)
        if (drawable.find(text[i]) != std::string_view::npos)
            text[i] = '#';
    return text;
}

TEST(GroupComposer, FramesGroupsOfFive) {
    struct Case {
        int count;
        std::u16string separator;
        std::string expected;
    };
    // Counts of 0 and below still give one group. A delimiter that is on but empty leaves its two
    // framing spaces, hence the double space, and one that is off is ignored whatever its text.
    const std::vector<Case> cases = {
        {5, u" ", "\rvvv * ##### ##### ##### ##### ##### +"},
        {0, u" ", "\rvvv * ##### +"},
        {1, u" ", "\rvvv * ##### +"},
        {-3, u" ", "\rvvv * ##### +"},
        {3, practice::groupSeparator(true, u"="), "\rvvv * ##### = ##### = ##### +"},
        {2, practice::groupSeparator(true, u""), "\rvvv * #####  ##### +"},
        {2, practice::groupSeparator(false, u"="), "\rvvv * ##### ##### +"},
    };
    for (const Case& c : cases) {
        const auto symbols = compose(c.count, u"ab", c.separator);
        EXPECT_EQ(shape(symbols, "ab"), c.expected) << "count " << c.count;
    }
    // 7 for the opener, 5 × 5 drawn, 4 separators and 2 for the end sign make 38: no separator
    // follows the last group.
    EXPECT_EQ(compose(5, u"ab", u" ").size(), 38u);
}

TEST(GroupComposer, DrawsEveryCharacterOfTheSetAndNothingElse) {
    // The space belongs to the set here, so the separator is a character outside it; otherwise a
    // drawn space could not be told from a gap. 200 groups give 1000 draws, ample for three
    // characters.
    const auto symbols = compose(200, u"a b", u"|");
    std::set<char> drawn;
    for (std::size_t i = 7; i + 2 < symbols.size(); ++i)
        if (symbols[i] != '|')
            drawn.insert(static_cast<char>(symbols[i]));
    EXPECT_EQ(drawn, (std::set<char>{'a', ' ', 'b'}));
}

TEST(GroupComposer, RepeatedCharactersWeighTheDraw) {
    // With an empty separator everything between the frame is a draw, so 20000 groups of 5 leave
    // exactly 100000 symbols to count. 'a' fills two of the set's three places and should come up
    // twice as often as 'b'.
    const auto symbols = compose(20000, u"aab", u"", 12345);
    const auto a = std::count(symbols.begin() + 7, symbols.end() - 2, 'a');
    const auto b = std::count(symbols.begin() + 7, symbols.end() - 2, 'b');
    ASSERT_EQ(a + b, 100000);
    // 2/3 expected; the standard deviation is about 0.0015, so ±0.01 never flakes.
    EXPECT_NEAR(static_cast<double>(a) / 100000.0, 2.0 / 3.0, 0.01);
}

TEST(GroupComposer, SendsTheLow8BitsOfEachCharacter) {
    // U+0101 is 0x0101, whose low byte is 1. Index 7 is the first symbol after the opener.
    const auto symbols = compose(1, u"\u0101", u" ");
    EXPECT_EQ(symbols[7], 1);
    EXPECT_EQ(compose(1, u"\u00e4", u" ")[7], 0xE4);
}

// Not even the opener and end sign are put.
TEST(GroupComposer, AnEmptySetPutsNothing) { EXPECT_TRUE(compose(5, u"", u" ").empty()); }

TEST(CountText, ReadsWholeNumbersAndZeroForAnythingElse) {
    // Spaces around the number and a leading plus are accepted, while a value one past the int
    // range reads as 0 instead of being clamped. The smallest int is written as a subtraction
    // because 2147483648 does not fit an int as a literal.
    const std::vector<std::pair<std::u16string, int>> cases = {
        {u"5", 5},
        {u"-3", -3},
        {u" 12 ", 12},
        {u"+4", 4},
        {u"", 0},
        {u"abc", 0},
        {u"1.5", 0},
        {u"-", 0},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483648", 0},
        {u"99999999999999999999", 0},
        {u"1 2", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(practice::readCount(text), value) << std::string(text.begin(), text.end());
}

TEST(FreeText, FramesCountsAndReports) {
    struct Case {
        std::u16string memo;
        bool start;
        bool end;
        std::u16string sent;
        std::u16string status;
    };
    // The count includes the frame and both halves of a CR LF, so "ab\r\ncd" counts 6. A line end
    // at the very end starts no further line: "ab\r\n" is one line, "\r\n\r\n" two, and empty text
    // none.
    const std::vector<Case> cases = {
        {u"abc", true, true, u"vvv * abc +", u"11 Zeichen übertragen 1 Zeilen"},
        {u"vvv * abc", true, false, u"vvv * vvv * abc", u"15 Zeichen übertragen 1 Zeilen"},
        {u"ab\r\ncd", false, false, u"ab\r\ncd", u"6 Zeichen übertragen 2 Zeilen"},
        {u"", false, false, u"", u"0 Zeichen übertragen 0 Zeilen"},
        {u"ab\r\n", false, false, u"ab\r\n", u"4 Zeichen übertragen 1 Zeilen"},
        {u"", true, true, u"vvv *  +", u"8 Zeichen übertragen 1 Zeilen"},
        {u"\r\n\r\n", false, false, u"\r\n\r\n", u"4 Zeichen übertragen 2 Zeilen"},
    };
    for (const Case& c : cases) {
        const std::u16string sent = practice::frameFreeText(c.memo, c.start, c.end);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(practice::transferStatus(sent.size(), practice::countLines(sent)), c.status);
    }
}

TEST(BufferMonitor, ShowsCodes1To254AndBreaksLinesAtCR) {
    EXPECT_EQ(practice::monitorText('a'), u"a");
    EXPECT_EQ(practice::monitorText(13), u"\r\n");
    EXPECT_EQ(practice::monitorText(228), u"ä");
    EXPECT_EQ(practice::monitorText(1), u"\u0001");
    EXPECT_EQ(practice::monitorText(254), u"\u00fe");
    // -1 is among these because the loop that empties the transmit buffer passes its closing -1
    // through monitorText as well, and it must add nothing to the memo.
    for (int nothing : {0, 255, 256, -1, -200})
        EXPECT_EQ(practice::monitorText(nothing), u"") << nothing;
}

// Each session's field 1 holds exactly the characters of both fields of the session before:
// this catches a character lost or added in the table.
TEST(LessonSessions, EachSessionBuildsOnTheOneBefore) {
    const auto& sessions = practice::lessonSessions();
    // Sorting makes the comparison ignore order but not repeats, so a character listed twice in
    // one session fails too. The first session has no predecessor, so the loop starts at the
    // second.
    for (std::size_t i = 1; i < sessions.size(); ++i) {
        std::u16string before(sessions[i - 1].learnt);
        before += sessions[i - 1].added;
        std::u16string now(sessions[i].learnt);
        std::sort(before.begin(), before.end());
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, before) << "session " << i + 1;
    }
    // The loop only compares neighbours and would pass if an error ran through the whole chain;
    // these literals fix its two ends.
    EXPECT_EQ(sessions[0].learnt, u"elv0");
    EXPECT_EQ(sessions[10].learnt, u"abcdefghijklmnopqrstuvwxyz01234579=?/.");
    EXPECT_EQ(sessions[10].added, u"68,-@");
    EXPECT_EQ(sessions[10].caption, u"Set Session 11");
}

} // namespace

TEST(FreeText, PracticeInsideAKeyedTextLeavesOutItsFrame) {
    struct Case {
        std::u16string_view keyed;
        std::u16string_view practice;
    };
    // The opener is recognised behind a leading line end too, and the end sign only where the text
    // ends, so "a +b" stays whole.
    const std::vector<Case> cases = {
        {u"\r\nvvv * abcde fghij +", u"abcde fghij"}, // a group send as a practice file holds it
        {u"vvv * cq de dl1abc +", u"cq de dl1abc"},   // field 3 with both boxes ticked
        {u"cq de dl1abc", u"cq de dl1abc"},           // field 3 as typed
        {u"a +b", u"a +b"},                           // a plus inside is practice
        {u"\r\n", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(practice::practiceInside(c.keyed), c.practice);
}
