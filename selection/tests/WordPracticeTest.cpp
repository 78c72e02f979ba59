/*
 * Checks the drawing of random practice words from the store, the reading of the word count, and
 * the height and tick classes of the selection list. The draw tests go through one helper that
 * seeds the generator, so their results repeat, and take the joined text apart again to judge the
 * single words. Together they fix the rules the window relies on: the first line is never drawn, a
 * word must consist of selected characters, and the count is capped.
 */
#include "selection/WordPractice.h"
#include "practice/CountText.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

using practice::RandomDraw;
using selection::drawWords;

// One letter a line. The capital M on the first line is never drawn, yet m still turns up because
// the third line holds it too.
std::vector<std::u16string_view> designStore() {
    return {u"M", u"e", u"m", u"o", u"W", u"o", u"r", u"d", u"s"};
}

std::u16string draw(const std::vector<std::u16string_view>& lines, std::u16string_view selected,
                    std::int32_t count, std::u16string_view separator = u" ",
                    std::uint64_t seed = 11) {
    RandomDraw random(seed);
    return drawWords(lines, selected, count, separator, random);
}

// Gives one word more than there are separators, so an empty text counts as one empty word and two
// spaces as three. The size checks below rest on this.
std::vector<std::u16string> words(std::u16string_view text, std::u16string_view separator) {
    std::vector<std::u16string> found;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::u16string_view::npos;
         at = text.find(separator, start)) {
        found.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    found.emplace_back(text.substr(start));
    return found;
}

TEST(WordDraw, TakesOnlyWordsOfTheSelectedCharactersAndNeverTheFirstLine) {
    const std::vector<std::u16string_view> store = {u"title", u"tea", u"eat", u"cat"};
    // Five seeds with 40 words each give 200 draws, enough for both tea and eat to turn up; cat is
    // passed over because c is not selected.
    std::set<std::u16string> seen;
    for (std::uint64_t seed = 1; seed <= 5; ++seed)
        for (const std::u16string& word : words(draw(store, u"aet", 40, u" ", seed), u" "))
            seen.insert(word);
    EXPECT_EQ(seen, (std::set<std::u16string>{u"tea", u"eat"}));
    // The only acceptable line is the first one, which is never drawn.
    EXPECT_EQ(draw({u"tea", u"cat", u"title"}, u"aet", 10), u"");
}

TEST(WordDraw, JoinsWordsLikeGroups) {
    const std::vector<std::u16string_view> store = {u"title", u"tea", u"eat", u"cat"};
    const std::u16string result = draw(store, u"aet", 3, u" = ");
    const std::vector<std::u16string> taken = words(result, u" = ");
    ASSERT_EQ(taken.size(), 3u) << std::string(result.begin(), result.end());
    for (const std::u16string& word : taken)
        EXPECT_TRUE(word == u"tea" || word == u"eat");
}

TEST(WordDraw, JudgesAndWritesWordsLowerCasedFromAToZOnly) {
    struct Case {
        std::u16string_view line;
        std::u16string_view selected;
        std::u16string_view expected; // one word, or nothing when the line is never acceptable
    };
    const Case cases[] = {
        {u"TEA", u"aet", u"tea"},       {u"TeA", u"aet", u"tea"},
        {u"TEA", u"AET", u""},          // capitals are matched as lower case
        {u"Übung", u"bung", u""},       // Ü is not lowered, so it must be selected itself
        {u"Übung", u"übung", u""},      // … as Ü, not ü
        {u"Übung", u"Übung", u"Übung"}, // written as it stands
        {u"tea ", u"aet", u""},         // lines are not trimmed
        {u"tea ", u"aet ", u"tea "},    {u" ", u" ", u" "},
    };
    // The line is lowered before it is matched, the selection is not: TEA becomes tea, which fits
    // aet but not AET. The header line merely fills the place that is never drawn.
    for (const Case& c : cases) {
        const std::vector<std::u16string_view> store = {u"header", c.line};
        EXPECT_EQ(draw(store, c.selected, 1), c.expected)
            << std::string(c.line.begin(), c.line.end());
    }
}

TEST(WordDraw, DesignStoreGivesLettersOfTheSelectionOnly) {
    const std::u16string result = draw(designStore(), u"dmorsw", 200);
    const std::vector<std::u16string> taken = words(result, u" ");
    ASSERT_EQ(taken.size(), 200u);
    std::set<std::u16string> seen(taken.begin(), taken.end());
    EXPECT_EQ(seen, (std::set<std::u16string>{u"m", u"o", u"w", u"r", u"d", u"s"}));
    // Nothing selected: only empty lines would do, and the design store has none.
    EXPECT_EQ(draw(designStore(), u"", 10), u"");
}

TEST(WordDraw, EmptyLinesAreAcceptableEvenWithNothingSelected) {
    // Three empty words joined by two spaces; cat is passed over because its letters are not
    // selected.
    EXPECT_EQ(draw({u"first", u"", u"cat"}, u"", 3), u"  ");
}

TEST(WordDraw, CountIsComparedUnsignedAndCappedAtAThousandAttempts) {
    struct Case {
        std::int32_t count;
        std::size_t words;
    };
    // Read as unsigned, -5 is 4294967291 and INT_MIN is 2147483648, both far above the cap, so
    // they give 1000 words just like 5000. A count of 0 still makes one attempt.
    const Case cases[] = {{1, 1}, {3, 3}, {0, 1}, {-5, 1000}, {INT_MIN, 1000}, {5000, 1000}};
    const std::vector<std::u16string_view> store = {u"first", u"tea"};
    for (const Case& c : cases) {
        const std::vector<std::u16string> taken = words(draw(store, u"aet", c.count), u" ");
        EXPECT_EQ(taken.size(), c.words) << c.count;
        for (const std::u16string& word : taken)
            EXPECT_EQ(word, u"tea");
    }
}

TEST(WordDraw, ACountOfZeroTakesWhatTheFirstAttemptFinds) {
    EXPECT_EQ(draw({u"first", u"tea"}, u"aet", 0, u" = "), u"tea");
    EXPECT_EQ(draw({u"first", u"cat"}, u"aet", 0, u" = "), u"");
}

TEST(WordDraw, AStoreWithoutADrawableLineGivesEmptyWords) {
    struct Case {
        std::vector<std::u16string_view> store;
        std::int32_t count;
        std::size_t spaces;
    };
    // With one line or none there is nothing to draw from, and the words come out empty but are
    // still counted and joined: 3 gives two spaces, while -1 and 1001 stop at 1000 words, hence
    // 999 spaces.
    const Case cases[] = {
        {{u"only"}, 3, 2},      {{u"only"}, 1, 0},      {{u"only"}, 0, 0}, {{u"only"}, -1, 999},
        {{u"only"}, 1000, 999}, {{u"only"}, 1001, 999}, {{}, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.store, u"xyz", c.count), std::u16string(c.spaces, u' ')) << c.count;
}

TEST(WordDraw, DrawsFromEveryLineButTheFirst) {
    const std::vector<std::u16string_view> store = {u"a", u"b", u"c", u"d"};
    // With 300 draws from three lines, a line that is missing from the set is one that cannot be
    // drawn.
    const std::vector<std::u16string> taken = words(draw(store, u"abcd", 300), u" ");
    EXPECT_EQ(std::set<std::u16string>(taken.begin(), taken.end()),
              (std::set<std::u16string>{u"b", u"c", u"d"}));
}

TEST(WordCount, ReadsTheAnswerAsAWholeNumber) {
    // The test for no words looks at the text and not the value, so 00 passes it and is then read
    // as the number 0.
    EXPECT_TRUE(selection::asksForNoWords(u"0"));
    EXPECT_FALSE(selection::asksForNoWords(u"00"));
    const std::pair<std::u16string_view, std::int32_t> cases[] = {
        {u"10", 10}, {u"00", 0},
        {u"-5", -5}, {u"+3", 3},
        {u" 7 ", 7}, {u"2147483647", INT_MAX},
        {u"-0", 0},  {u"-2147483648", INT_MIN},
    };
    for (const auto& [answer, count] : cases)
        EXPECT_EQ(practice::parseWholeNumber(answer), count)
            << std::string(answer.begin(), answer.end());
}

TEST(WordCount, RejectsWhatIsNotAWholeNumber) {
    // The two ten-digit numbers lie one step outside the 32-bit range; the limits themselves are
    // accepted above.
    for (std::u16string_view answer : {u"", u"abc", u"1.5", u"0x10", u"2147483648", u"-2147483649",
                                       u"-", u"1 2", u"99999999999999999999999", u"Zähler"}) {
        EXPECT_EQ(practice::parseWholeNumber(answer), std::nullopt)
            << std::string(answer.begin(), answer.end());
    }
}

TEST(SelectionList, FillHeightFollowsTheItemCountWithAMinimum) {
    // The height is 104 plus rows times row height, but at least 195. Seven rows of 13 give 91 +
    // 104 = 195, just the minimum; eight give 208, and 47 rows of 20 give 1044. A product too
    // large for int ends at INT_MAX instead of wrapping round.
    const std::tuple<std::size_t, int, int> cases[] = {
        {0, 13, 195},
        {4, 13, 195},
        {7, 13, 195},
        {8, 13, 208},
        {47, 13, 715},
        {47, 20, 1044},
        {std::size_t{1} << 40, 13, INT_MAX},
    };
    for (const auto& [items, rowHeight, outer] : cases)
        EXPECT_EQ(selection::fillOuterHeight(items, rowHeight), outer) << items;
}

TEST(SelectionList, TickClassesJudgeTheFirstCharacter) {
    using selection::TickClass;
    // Collected in the order of kAllClass, so the comparisons below check the order within a class
    // as well as its members: 26 letters, 10 digits and 11 special characters make up the 47.
    std::u16string letters, digits, specials;
    for (char16_t c : selection::kAllClass) {
        if (selection::inTickClass(TickClass::Characters, c))
            letters += c;
        if (selection::inTickClass(TickClass::Numbers, c))
            digits += c;
        if (selection::inTickClass(TickClass::Special, c))
            specials += c;
        EXPECT_TRUE(selection::inTickClass(TickClass::All, c));
    }
    EXPECT_EQ(letters, selection::kCharacterClass);
    EXPECT_EQ(digits, selection::kNumberClass);
    EXPECT_EQ(specials, u".,-=?/()@\"'");
    // Special takes in whatever is neither a to z nor a digit, so characters outside kAllClass
    // belong to it too.
    EXPECT_TRUE(selection::inTickClass(TickClass::Special, u'A'));
    EXPECT_TRUE(selection::inTickClass(TickClass::Special, u'Ü'));
    EXPECT_EQ(selection::kAllClass.size(), 47u);
}

} // namespace
