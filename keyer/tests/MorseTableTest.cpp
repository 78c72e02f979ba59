/*
 * Checks the Morse lookup one character code at a time, with no keyer or sound involved. patternOf
 * gives a code's dots and dashes and kindOf sorts it as keyed, word space, line break or unknown;
 * the tests hold the two to agree, so codes that are not keyed have an empty pattern.
 */
#include "keyer/MorseTable.h"
#include "keyer/Timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace brenoxex::morse;

TEST(MorseTable, KeysLettersDigitsAndSigns) {
    EXPECT_EQ(patternOf('a'), ".-");
    EXPECT_EQ(patternOf('q'), "--.-");
    EXPECT_EQ(patternOf('0'), "-----");
    EXPECT_EQ(patternOf('9'), "----.");
    const std::string signs = ".,?/=+-@()\"':;!*";
    // Paired with signs by index, so both need the same order and length: '.' at 0 gives ".-.-.-",
    // '*' at 15 gives "-.-.-".
    const char* const patterns[] = {".-.-.-", "--..--", "..--..", "-..-.",  "-...-",  ".-.-.",
                                    "-....-", ".--.-.", "-.--.",  "-.--.-", ".-..-.", ".----.",
                                    "---...", "-.-.-.", "-.-.--", "-.-.-"};
    for (std::size_t i = 0; i < signs.size(); ++i)
        EXPECT_EQ(patternOf(static_cast<std::uint8_t>(signs[i])), patterns[i]) << signs[i];
    // An int counter, since a std::uint8_t would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; ++c) {
        if (kindOf(static_cast<std::uint8_t>(c)) == Kind::Keyed) {
            EXPECT_LE(patternOf(static_cast<std::uint8_t>(c)).size(),
                      brenoxex::PlacedSymbol::kMaxMarks)
                << c;
        }
    }
}

TEST(MorseTable, CapitalsKeyAsSmallLettersIncludingLatin1) {
    for (int c = 'A'; c <= 'Z'; ++c)
        EXPECT_EQ(patternOf(static_cast<std::uint8_t>(c)),
                  patternOf(static_cast<std::uint8_t>(c + 32)));
    EXPECT_EQ(patternOf(0xE4), ".-.-");  // ä
    EXPECT_EQ(patternOf(0xF6), "---.");  // ö
    EXPECT_EQ(patternOf(0xFC), "..--");  // ü
    EXPECT_EQ(patternOf(0xE9), "..-.."); // é
    // The capitals lie 32 below their small letters here too: 0xE4 - 32 = 0xC4.
    EXPECT_EQ(patternOf(0xC4), ".-.-");
    EXPECT_EQ(patternOf(0xD6), "---.");
    EXPECT_EQ(patternOf(0xDC), "..--");
    EXPECT_EQ(patternOf(0xC9), "..-..");
}

TEST(MorseTable, SortsEveryOtherCode) {
    EXPECT_EQ(kindOf(' '), Kind::WordSpace);
    EXPECT_EQ(kindOf('\r'), Kind::LineBreak);
    EXPECT_EQ(kindOf('\n'), Kind::LineBreak);
    for (int c : {0, 1, 9, int{'#'}, int{'%'}, int{'&'}, int{'_'}, int{'~'}, 0x7F, 0x80, 0xDF, 0xE0,
                  0xF1, 0xFF}) {
        EXPECT_EQ(kindOf(static_cast<std::uint8_t>(c)), Kind::Unknown) << c;
        EXPECT_TRUE(patternOf(static_cast<std::uint8_t>(c)).empty()) << c;
    }
    // An empty pattern alone therefore does not mean Unknown.
    EXPECT_TRUE(patternOf('\r').empty());
    EXPECT_TRUE(patternOf('\n').empty());
    EXPECT_TRUE(patternOf(' ').empty());
}

} // namespace
