/*
 * Checks how the bytes of a word list become text and how that text becomes store lines. Decoding
 * and splitting are tested apart first, then joining as the reverse of splitting, and last the
 * piecewise reading, which has to give the same lines as decoding and splitting the whole file in
 * one go.
 */
#include "selection/WordList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using selection::decodeWordList;
using selection::splitStoreLines;
using namespace std::string_view_literals;

// Copies the views that splitStoreLines gives, so the result may outlive `text`; tests pass
// temporaries here.
std::vector<std::u16string> lines(std::u16string_view text) {
    std::vector<std::u16string> copied;
    for (std::u16string_view line : splitStoreLines(text))
        copied.emplace_back(line);
    return copied;
}

TEST(WordListDecoding, FollowsTheByteOrderMarkOrTheBytes) {
    struct Case {
        const char* name;
        // The sv suffix keeps the zero bytes of UTF-16 text. Literals are broken after a hex
        // escape where a letter such as b or e would otherwise be read as part of it.
        std::string_view bytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"UTF-8 with mark",
         "\xEF\xBB\xBF\xC3\x9C"
         "bung\r\n"sv,
         u"Übung\r\n"},
        {"UTF-8 without mark",
         "\xC3\x9C"
         "bung\nstra\xC3\x9F"
         "e"sv,
         u"Übung\nstraße"},
        {"UTF-8 outside the BMP", "a\xF0\x9F\x98\x80"sv, u"a\U0001F600"},
        {"UTF-16 LE",
         "\xFF\xFE\xDC\x00"
         "b\x00\r\x00\n\x00"sv,
         u"Üb\r\n"},
        {"UTF-16 BE",
         "\xFE\xFF\x00\xDC\x00"
         "b\x00\n"sv,
         u"Üb\n"},
        {"UTF-16 LE, half a unit left",
         "\xFF\xFE"
         "a\x00"
         "b"sv,
         u"a\uFFFD"},
        {"Windows-1252",
         "\xDC"
         "bung\r\n\xE4\xF6\xFC\xDF\x80"sv,
         u"Übung\r\näöüß€"},
        {"Windows-1252 unassigned code", "\x81\xE9"sv, u"\u0081é"},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF"sv, u"À¯"},
        {"one stray byte decides only its line",
         "m\xC3\xBC\xC3\x9F"
         "e\r\nf\xFC"
         "r\n\xC3\xA4"
         "h"sv,
         u"müße\r\nfür\näh"},
        {"a CR alone ends a line too", "\xFC\r\xC3\xBC"sv, u"ü\rü"},
        {"bad UTF-8 after a mark",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b"sv,
         u"a\uFFFDb"},
        {"empty", ""sv, u""},
    };
    // A byte order mark fixes the encoding, and bad input then turns into U+FFFD. Without one the
    // choice is made line by line: in müße, für, äh the lone FC makes just the middle line
    // Windows-1252.
    for (const Case& c : cases)
        EXPECT_EQ(decodeWordList(c.bytes), c.text) << c.name;
}

TEST(StoreLines, EveryBreakEndsALineAndAFinalBreakAddsNone) {
    struct Case {
        std::u16string_view text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a\r\nb\r\n", {u"a", u"b"}},
        {u"a\nb\n", {u"a", u"b"}},
        {u"a\rb\rc", {u"a", u"b", u"c"}},
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"a\n\r", {u"a", u""}},
        {u"\r\n", {u""}},
        {u"a\n\n", {u"a", u""}},
        {u" tea \r\n", {u" tea "}},
        {u"a\u2028b\u2029c\u2028", {u"a", u"b", u"c"}},
    };
    // CR LF is one break, but LF CR is two, which leaves an empty line between them. Spaces are
    // kept.
    for (const Case& c : cases)
        EXPECT_EQ(lines(c.text), c.lines) << std::string(c.text.begin(), c.text.end());
}

TEST(StoreLines, ALongLineIsSplitIntoLinesOf4096) {
    const std::u16string longLine(10000, u'x');
    const std::vector<std::u16string> split = lines(u"first\r\n" + longLine + u"\r\nlast");
    ASSERT_EQ(split.size(), 5u);
    EXPECT_EQ(split[1].size(), 4096u);
    EXPECT_EQ(split[2].size(), 4096u);
    EXPECT_EQ(split[3].size(), 10000u - 2 * 4096u);
    EXPECT_EQ(split[4], u"last");
    // Exactly 4096 characters stay one line, with no empty remainder after it.
    EXPECT_EQ(lines(std::u16string(4096, u'y')).size(), 1u);
}

TEST(StoreLines, ASplitKeepsSurrogatePairsWhole) {
    const std::u16string line = std::u16string(4095, u'x') + u"\U0001F600" + u"y";
    // The pair would fill units 4096 and 4097, so the cut moves one unit forward: 4095 units, then
    // the pair and y.
    const std::vector<std::u16string> split = lines(line);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], std::u16string(4095, u'x'));
    EXPECT_EQ(split[1], u"\U0001F600y");
}

TEST(StoreLines, JoiningAndSplittingGiveTheSameLines) {
    for (std::u16string_view text : {u"a\nb"sv, u"a\n\n"sv, u"\n"sv, u"a\r\rb\r\n"sv}) {
        const auto split = splitStoreLines(text);
        // The views on the left point into the joined temporary, which lives just long enough for
        // the comparison.
        EXPECT_EQ(splitStoreLines(selection::joinStoreLines(split)), split);
    }
    EXPECT_EQ(selection::joinStoreLines({u"a", u""}), u"a\r\n\r\n");
    EXPECT_EQ(selection::joinStoreLines({u"a", u"b"}, u"\n"), u"a\nb\n");
}

TEST(StorePieces, ThePiecesHoldExactlyTheWholeFilesLines) {
    const std::string_view files[] = {
        "m\xC3\xBC\xC3\x9F"
        "e\r\nf\xFC"
        "r\n\xC3\xA4"
        "h\r\n\r\nx\ry\n\n"sv,
        "\xEF\xBB\xBF\xC3\x9C"
        "bung\r\nzwei\nd\xE2\x80\xA8rei\xFF\n"sv,
        "\xFF\xFE"
        "a\x00\r\x00\n\x00\xDC\x00\n\x00\x3D\xD8\x00\xDE\n\x00"
        "b"sv,
        "\xFE\xFF\x00"
        "a\x00\n\x00\r\x00\n\x00"
        "b"sv,
        "no break at all"sv,
        ""sv,
    };
    for (std::string_view file : files) {
        const std::vector<std::u16string> expected = lines(decodeWordList(file));
        // Sizes down to one byte would cut through characters, surrogate pairs and CR LF if pieces
        // ended at the bare byte count. The offsets passed along must rise with each call and end
        // at the file's size; for the empty file there is no call at all.
        for (std::size_t pieceBytes : {1, 2, 3, 5, 8, 1000}) {
            std::vector<std::u16string> pieced;
            std::size_t taken = 0;
            selection::forEachStorePiece(file, pieceBytes, [&](const auto& lines, std::size_t to) {
                pieced.insert(pieced.end(), lines.begin(), lines.end());
                EXPECT_GT(to, taken);
                taken = to;
                return true;
            });
            EXPECT_EQ(pieced, expected) << "piece of " << pieceBytes << " bytes";
            EXPECT_EQ(taken, file.size());
        }
    }
    int calls = 0;
    selection::forEachStorePiece("a\nb\nc\n", 1,
                                 [&](const auto&, std::size_t) { return ++calls < 2; });
    EXPECT_EQ(calls, 2); // a false from the taker ends the pieces
}

} // namespace
