/*
 * Runs the same texts through the decoder in pieces of one, two and 1000 bytes and expects the
 * same Latin-1 symbols and skipped count each time. A UTF-8 sequence split between two feeds must
 * therefore decode just as it does when it comes whole.
 */
#include "audiofile/TextSymbols.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string text;
    std::string symbols; // Latin-1
    // Counts characters, not bytes: the three-byte € adds one. Collapsed white space and the
    // byte-order mark add nothing.
    std::uint64_t skipped;
};

std::string decoded(const std::string& text, std::size_t piece, std::uint64_t& skipped) {
    audiofile::TextSymbols decoder;
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < text.size(); at += piece)
        decoder.feed(std::string_view(text).substr(at, piece), out);
    // Comes before skipped() is read: in "a\xC3" the last byte could still begin a character until
    // the decoder learns that nothing follows.
    decoder.finish();
    skipped = decoder.skipped();
    return std::string(out.begin(), out.end());
}

TEST(TextSymbols, KeysLatin1CollapsesSpaceAndCountsTheRest) {
    const Case cases[] = {
        {"CQ de DL1ABC", "CQ de DL1ABC", 0},
        {"  two\t\n  words  \r\n", "two words", 0},
        {"Grüße, Zoë & Ärger",
         "Gr\xFC"
         "e, Zo \xC4rger",
         3},                                            // ß, ë and & have no Morse
        {"\xEF\xBB\xBFhi", "hi", 0},                    // a byte-order mark
        {"caf\xC3\xA9 \xE2\x82\xAC 5", "caf\xE9 5", 1}, // é keys, € does not
        {"a\xFF\x62", "ab", 1},                         // not UTF-8 at all
        {"a\xC3", "a", 1},                              // cut off at the end
        {"\xC0\xA1x", "x", 1},                          // overlong "!"
        {"\xF0\x9F\x98\x80 ok", "ok", 1},               // an emoji
        {"# # #", "", 3},
    };
    for (const Case& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
            std::uint64_t skipped = 0;
            EXPECT_EQ(decoded(c.text, piece, skipped), c.symbols) << c.text << " in " << piece;
            EXPECT_EQ(skipped, c.skipped) << c.text;
        }
}

} // namespace
