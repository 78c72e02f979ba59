/*
 * Tests the sending rules as plain functions, without opening a window or reading a key. The fist,
 * check and picture tests share timeline(), which turns written Morse into timed elements with
 * known distortions, so each expected figure can be worked out by hand. measureFist() and
 * lastCharacters() must then recover those distortions, while checkSending() takes the decoded
 * text and the elements side by side. The remaining tests cover the practice text, the Koch drill
 * and the mapping of key contacts and decoded codes, and need no timeline.
 */
#include "sending/SendingRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sending;

namespace {

// Stands in the tables for a figure that can't be measured because the keying has no element of
// that kind.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How far each kind of element is off its ideal length: 1 is ideal.
struct Stretch {
    // The defaults let a case name only what it distorts. Designated initializers such as
    // {.character = 1.5, .word = 0.8} must follow this order of declaration.
    double dit = 1, dah = 1, element = 1, character = 1, word = 1;
};

// A timeline from Morse written out: "." a dit, "-" a dah (a space inside the character between
// marks), " " a space between characters, "/" a word space, "_" a pause of `pause` units before
// or after the keying. Lengths at `wpm`, stretched as `stretch` says; `ditStretches` if given
// stretch the dits one after another instead.
std::vector<KeyedElement> timeline(std::string_view morse, double wpm, Stretch stretch = {},
                                   std::vector<double> ditStretches = {}, double pause = 20) {
    // One dit in microseconds: at 20 WPM, 1,200,000 / 20 = 60,000, so an ideal dah lasts 180,000.
    const double unit = 1.2e6 / wpm;
    std::vector<KeyedElement> elements;
    std::size_t dits = 0;
    char previous = ' ';
    for (char sign : morse) {
        const bool mark = sign == '.' || sign == '-';
        // The space inside a character isn't written in the Morse string, so it is added between
        // two adjacent marks. Because `previous` starts as a blank, no space comes before the
        // first mark; ".-" gives dit, element space, dah.
        if (mark && (previous == '.' || previous == '-'))
            elements.push_back({ElementKind::ElementSpace, unit * stretch.element});
        if (sign == '.') {
            // Once the listed stretches are used up, later dits fall back to the common stretch.
            const double s = dits < ditStretches.size() ? ditStretches[dits] : stretch.dit;
            ++dits;
            elements.push_back({ElementKind::Dit, unit * s});
        } else if (sign == '-') {
            elements.push_back({ElementKind::Dah, 3 * unit * stretch.dah});
        } else if (sign == ' ') {
            elements.push_back({ElementKind::CharacterSpace, 3 * unit * stretch.character});
        } else if (sign == '/') {
            elements.push_back({ElementKind::WordSpace, 7 * unit * stretch.word});
        } else if (sign == '_') {
            // A pause has the same kind as a word space and differs only in length and position,
            // so the measuring code has to leave it out by itself.
            elements.push_back({ElementKind::WordSpace, pause * unit});
        }
        previous = sign;
    }
    return elements;
}

void expectFigure(double expected, double measured, const char* what) {
    // NaN compares unequal to everything, itself included, so EXPECT_NEAR would fail even where
    // NaN is the right answer.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(measured)) << what << " is " << measured;
    else
        EXPECT_NEAR(expected, measured, 1e-9) << what;
}

// Five characters with four character spaces and no word space, which is why the one-word cases
// expect NaN for the word space.
constexpr std::string_view kParis = ".--. .- .-. .. ...";

} // namespace

TEST(FistFigures, AreMeasuredAgainstTheIdealAtTheMeasuredSpeed) {
    struct Case {
        const char* name;
        std::vector<KeyedElement> elements;
        copycheck::FistFigures expected;
    };
    // The expected figures stand in the order speed, dah to dit ratio, element, character and word
    // space, evenness. With dits only, as in "uneven dits", there is no ratio, and a single
    // character has no character space.
    const Case cases[] = {
        {"ideal, one word", timeline(kParis, 20), {20, 3, 1, 1, kNaN, 100}},
        {"ideal, two words at 13 WPM",
         timeline(std::string(kParis) + "/" + std::string(kParis), 13),
         {13, 3, 1, 1, 1, 100}},
        // Long character spaces and short word spaces leave the unit alone.
        {"spacing off",
         timeline(".- ../.- ..", 25, {.character = 1.5, .word = 0.8}),
         {25, 3, 1, 1.5, 0.8, 100}},
        // Dits 1.5 and dahs 2.5 units: the same time as ideal, but a ratio of 5:3.
        {"dits long, dahs short",
         timeline(".- .-", 20, {.dit = 1.5, .dah = 2.5 / 3}),
         {20, 2.5 / 1.5, 1, 1, kNaN, 100}},
        // Dits of 0.9 and 1.1 units: 10 % spread.
        {"uneven dits", timeline("..", 20, {}, {0.9, 1.1}), {20, kNaN, 1, kNaN, kNaN, 90}},
        // The pauses before and after the keying are none of its spacing.
        {"pauses around", timeline("_" + std::string(kParis) + " _", 20), {20, 3, 1, 1, kNaN, 100}},
        {"nothing keyed", timeline("_", 20), {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const copycheck::FistFigures fist = measureFist(c.elements);
        expectFigure(c.expected.wpm, fist.wpm, "speed");
        expectFigure(c.expected.ditDahRatio, fist.ditDahRatio, "dit/dah ratio");
        expectFigure(c.expected.elementSpace, fist.elementSpace, "element space");
        expectFigure(c.expected.characterSpace, fist.characterSpace, "character space");
        expectFigure(c.expected.wordSpace, fist.wordSpace, "word space");
        expectFigure(c.expected.evennessPercent, fist.evennessPercent, "evenness");
    }
}

TEST(SendingCheck, ScoresAsTheCopyCheckAndTalliesTheCharacters) {
    // `sent` counts the characters of the expected text without its space, so it stays 10 even
    // when nothing was decoded.
    struct Case {
        std::u16string_view decoded;
        KeyMode mode;
        int score, sent, right;
        double keyWpm; // what is stored: the paddle speed, or a straight key's measured one
    };
    const Case cases[] = {
        {u"PARIS PARIS", KeyMode::IambicB, 100, 10, 10, 28},
        {u"PARIS PAR\u25A1S", KeyMode::Straight, 90, 10, 9, 20},
        {u"PARIS", KeyMode::Ultimatic, 50, 10, 5, 28},
        {u"", KeyMode::Straight, 0, 10, 0, 20},
    };
    // One PARIS at 20 WPM serves all cases, although the text has two words: the score comes from
    // the decoded text, and the elements supply the measured speed stored for a straight key.
    const auto elements = timeline(kParis, 20);
    for (const Case& c : cases) {
        const std::u16string decoded(c.decoded);
        // Narrowing cuts U+25A1 to a single byte, which does no harm in a label for failure
        // messages.
        SCOPED_TRACE(std::string(c.decoded.begin(), c.decoded.end()));
        const copycheck::SendingCheck check =
            checkSending(u"paris paris", decoded, elements, c.mode, 28, 1234);
        EXPECT_EQ(c.score, check.score);
        EXPECT_EQ(c.sent, check.sentCount);
        EXPECT_EQ(c.right, check.rightCount);
        EXPECT_EQ(static_cast<int>(c.mode), check.keyMode);
        EXPECT_NEAR(c.keyWpm, check.keyWpm, 1e-9);
        EXPECT_EQ(1234, check.timeMs);
        EXPECT_EQ(u"paris paris", check.expected);
        EXPECT_EQ(decoded, check.decoded);
        // The tallies are keyed by the lower-case characters of the practice text, though the
        // decoded text is in capitals.
        EXPECT_EQ(2, check.characters.at(u'p').sent);
    }
    // An unreadable pattern counts as the character keyed wrong.
    const copycheck::SendingCheck check =
        checkSending(u"paris", u"PAR\u25A1S", elements, KeyMode::Straight, 0, 0);
    EXPECT_EQ(1, check.characters.at(u'i').copiedAs.at(kUnreadable));
}

TEST(SendingPicture, ShowsTheLastCharactersAgainstTheirIdealLengths) {
    // "a" with a dit of 1.5 units, then "n": the unit stays that of the whole keying.
    const auto elements = timeline("_.- -._", 20, {}, {1.5, 0.5});
    // Asking for more characters than were keyed gives those there are, oldest first. The marks
    // last 1.5 + 3 + 3 + 0.5 = 8 units, as two ideal dits and dahs would, so the uneven dits leave
    // the unit unchanged.
    const std::vector<PictureCharacter> both = lastCharacters(elements, 5);
    ASSERT_EQ(2u, both.size());
    const PictureCharacter a{{true, 1.5, 1}, {false, 1, 1}, {true, 3, 3}};
    const PictureCharacter n{{true, 3, 3}, {false, 1, 1}, {true, 0.5, 1}};
    for (const auto& [expected, drawn] : {std::pair{a, both[0]}, std::pair{n, both[1]}}) {
        ASSERT_EQ(expected.size(), drawn.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].mark, drawn[i].mark) << i;
            EXPECT_NEAR(expected[i].units, drawn[i].units, 1e-9) << i;
            EXPECT_EQ(expected[i].idealUnits, drawn[i].idealUnits) << i;
        }
    }
    const std::vector<PictureCharacter> last = lastCharacters(elements, 1);
    ASSERT_EQ(1u, last.size());
    // The newest character is the one kept: "n" ends in the 0.5 unit dit, whereas "a" would end in
    // a dah of 3.
    EXPECT_NEAR(0.5, last[0].back().units, 1e-9);
    EXPECT_TRUE(lastCharacters(timeline("_", 20), 5).empty());
}

TEST(PracticeText, IsWhatASendKeysWithoutOpenerAndEnd) {
    // The opener up to "* " and the closing " +" are dropped where present. A carriage return
    // before the opener goes with it, but a line break within the text stays.
    const std::pair<std::string_view, std::u16string_view> cases[] = {
        {"\rvvv * abcde fghij +", u"abcde fghij"},
        {"vvv * free text +", u"free text"},
        {"just text", u"just text"},
        {"\xe4\xf6 line\r\nnext", u"\u00e4\u00f6 line\r\nnext"},
    };
    for (const auto& [keyed, practice] : cases) {
        // Plain char may be signed; the conversion to std::uint8_t turns such a negative value
        // back into its byte, so "\xe4" arrives as 0xE4.
        const std::vector<std::uint8_t> symbols(keyed.begin(), keyed.end());
        EXPECT_EQ(practice, practiceFromSymbols(symbols)) << keyed;
    }
}

TEST(KochDrill, DrawsTheNewCharactersAsOftenAsAllTheLearntOnes) {
    practice::RandomDraw draw(7);
    const std::u16string drill = kochDrill(u"elv0", u"asq", 200, draw);
    // Each group has five characters and a space after it, except the last: 200 * 6 - 1 = 1199.
    // Every sixth position is therefore a space, leaving 1000 drawn characters.
    ASSERT_EQ(200u * 6 - 1, drill.size());
    int added = 0;
    for (std::size_t i = 0; i < drill.size(); ++i) {
        if (i % 6 == 5) {
            EXPECT_EQ(u' ', drill[i]);
            continue;
        }
        EXPECT_NE(std::u16string_view(u"elv0asq").find(drill[i]), std::u16string_view::npos);
        added += std::u16string_view(u"asq").find(drill[i]) != std::u16string_view::npos;
    }
    // 1000 draws at one half: well inside 45 … 55 %.
    EXPECT_GT(added, 450);
    // Drawing evenly from all seven characters would give about 1000 * 3 / 7 = 429 new ones, below
    // the lower bound, so the limits tell the two ways of drawing apart.
    EXPECT_LT(added, 550);
    practice::RandomDraw other(7);
    // With no new characters, every draw must come from the learnt ones instead of half of them
    // failing; three groups make 3 * 6 - 1 = 17.
    const std::u16string onlyLearnt = kochDrill(u"ab", u"", 3, other);
    EXPECT_EQ(17u, onlyLearnt.size());
    EXPECT_EQ(std::u16string::npos, onlyLearnt.find_first_not_of(u"ab "));
}

TEST(KeyInput, LinesAndDecodedCharacters) {
    // ditClosed, dahClosed, swapped → lines
    const std::tuple<bool, bool, bool, int> lines[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
        {true, true, false, 3},   {true, false, true, 2},  {false, true, true, 1},
        {true, true, true, 3},    {false, false, true, 0},
    };
    for (const auto& [dit, dah, swapped, expected] : lines)
        EXPECT_EQ(expected, keyLines(dit, dah, swapped)) << dit << dah << swapped;
    EXPECT_EQ(u'A', decodedCharacter('A'));
    EXPECT_EQ(u' ', decodedCharacter(32));
    EXPECT_EQ(u'\u00e4', decodedCharacter(0xE4));
    // Code 0 stands for a pattern the decoder couldn't read; the other codes tested keep their
    // value as UTF-16.
    EXPECT_EQ(kUnreadable, decodedCharacter(0));
}
