/*
 * Turns the raw bytes of a word list into UTF-16 text, and that text into lines that are views of
 * it. A byte-order mark picks one decoder for the whole input; without one, each line is tried as
 * UTF-8 and falls back to Windows-1252. The whole-text and the piecewise entry points share these
 * decoders, so a piece may end only where neither a decoder nor the line splitting carries
 * anything over.
 */
#include "selection/WordList.h"

#include "charsets/Windows1252.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace selection {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::uint8_t byteAt(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// Code points from U+10000 up need a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
// give D83D and whose low ten bits 0x200 give DE00.
void appendCodePoint(std::u16string& text, char32_t cp) {
    if (cp < 0x10000) {
        text.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when it is malformed (overlong
// forms, surrogates and code points above U+10FFFF included).
std::size_t decodeUtf8Sequence(std::string_view bytes, std::size_t i, char32_t& cp) {
    const std::uint8_t lead = byteAt(bytes, i);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they
    // are refused with the stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // `i` lies within `bytes`, so the subtraction cannot wrap; a sequence cut off by the end
    // counts as malformed.
    if (bytes.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byteAt(bytes, i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 yields 0, below 0x800, and F4 90 80 80
    // yields 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

bool isValidUtf8(std::string_view bytes) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = decodeUtf8Sequence(bytes, i, cp);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Steps over one byte after a malformed sequence, so decoding resumes at the next valid lead; a
// lone E2 82 becomes two U+FFFD. No byte yields more than one unit, so the reserve suffices.
std::u16string decodeUtf8(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = decodeUtf8Sequence(bytes, i, cp);
        if (length == 0) {
            text.push_back(kReplacement);
            ++i;
        } else {
            appendCodePoint(text, cp);
            i += length;
        }
    }
    return text;
}

std::u16string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const std::uint8_t first = byteAt(bytes, i);
        const std::uint8_t second = byteAt(bytes, i + 1);
        text.push_back(bigEndian ? static_cast<char16_t>(first << 8 | second)
                                 : static_cast<char16_t>(second << 8 | first));
    }
    if (i < bytes.size()) // half a code unit at the end
        text.push_back(kReplacement);
    return text;
}

bool startsWith(std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
}

bool isLineEnd(char16_t unit) {
    return unit == u'\r' || unit == u'\n' || unit == u'\u2028' || unit == u'\u2029';
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Cuts a long line into several: 5000 units become 4096 and 904. When unit 4096 is a high
// surrogate the cut moves one back, so the pair starts the next part. An empty line is still added
// as a line.
void appendSplitLine(std::vector<std::u16string_view>& lines, std::u16string_view line) {
    while (line.size() > kMaxLineLength) {
        std::size_t cut = kMaxLineLength;
        if (isHighSurrogate(line[cut - 1]))
            --cut;
        lines.push_back(line.substr(0, cut));
        line.remove_prefix(cut);
    }
    lines.push_back(line);
}

enum class Encoding { Utf8, Utf16Le, Utf16Be, ByLine };

// The file's encoding, and its bytes after the byte-order mark.
std::pair<Encoding, std::string_view> encodingOf(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (startsWith(bytes, "\xEF\xBB\xBF"sv))
        return {Encoding::Utf8, bytes.substr(3)};
    if (startsWith(bytes, "\xFF\xFE"sv))
        return {Encoding::Utf16Le, bytes.substr(2)};
    if (startsWith(bytes, "\xFE\xFF"sv))
        return {Encoding::Utf16Be, bytes.substr(2)};
    return {Encoding::ByLine, bytes};
}

// Line by line: one stray byte decides only its own line, so the rest keeps its umlauts.
std::u16string decodeByLine(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view line = bytes.substr(0, end);
        // A line holding "f", FC, "r" is not valid UTF-8 and is read as Windows-1252 "für". CR and
        // LF bytes do not occur inside a UTF-8 sequence, so splitting before decoding breaks no
        // character.
        text += isValidUtf8(line) ? decodeUtf8(line) : charsets::decodeWindows1252(line);
        if (end == std::string_view::npos)
            break;
        // Line ends are kept as they stand; between CR and LF lies an empty line that adds no
        // text, so the pair survives.
        text.push_back(static_cast<char16_t>(bytes[end]));
        bytes.remove_prefix(end + 1);
    }
    return text;
}

std::u16string decode(Encoding encoding, std::string_view bytes) {
    switch (encoding) {
    case Encoding::Utf8:
        return decodeUtf8(bytes);
    case Encoding::Utf16Le:
        return decodeUtf16(bytes, false);
    case Encoding::Utf16Be:
        return decodeUtf16(bytes, true);
    case Encoding::ByLine:
        break;
    }
    return decodeByLine(bytes);
}

// Where the piece that starts `bytes` ends: just after the first line feed at or beyond
// `pieceBytes`, so that no line, CR LF pair or character is cut.
std::size_t pieceEnd(Encoding encoding, std::string_view bytes, std::size_t pieceBytes) {
    if (bytes.size() <= pieceBytes)
        return bytes.size();
    if (encoding != Encoding::Utf16Le && encoding != Encoding::Utf16Be) {
        // A lone CR does not end a piece, so a file without line feeds comes as one piece,
        // whatever its size.
        const std::size_t feed = bytes.find('\n', pieceBytes);
        return feed == std::string_view::npos ? bytes.size() : feed + 1;
    }
    const std::size_t feedByte = encoding == Encoding::Utf16Le ? 0 : 1;
    // Starts on an even offset to compare whole code units. At an odd one, the little-endian bytes
    // 05 0A 00 01 (U+0A05, U+0100) would seem to hold a line feed.
    for (std::size_t i = pieceBytes + pieceBytes % 2; i + 1 < bytes.size(); i += 2)
        if (bytes[i + feedByte] == '\n' && bytes[i + 1 - feedByte] == '\0')
            return i + 2;
    return bytes.size();
}

} // namespace

std::u16string decodeWordList(std::string_view bytes) {
    const auto [encoding, text] = encodingOf(bytes);
    return decode(encoding, text);
}

// The views given to `take` point into a text that lives for one round, so they must be copied to
// be kept. The number beside them is a running total from the start of the file, mark included: a
// 3-byte mark and "a\nb" in pieces of 1 byte report 5, then 6. Input with nothing after the mark
// makes no call.
void forEachStorePiece(std::string_view bytes, std::size_t pieceBytes,
                       const StorePieceTaker& take) {
    auto [encoding, rest] = encodingOf(bytes);
    while (!rest.empty()) {
        const std::size_t end = pieceEnd(encoding, rest, std::max<std::size_t>(pieceBytes, 1));
        const std::u16string text = decode(encoding, rest.substr(0, end));
        rest.remove_prefix(end);
        if (!take(splitStoreLines(text), bytes.size() - rest.size()))
            return;
    }
}

std::vector<std::u16string_view> splitStoreLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i]))
            continue;
        appendSplitLine(lines, text.substr(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise add an empty line: "a\r\n\r\nb"
        // gives "a", "" and "b".
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        appendSplitLine(lines, text.substr(start));
    return lines;
}

std::u16string joinStoreLines(const std::vector<std::u16string_view>& lines,
                              std::u16string_view lineEnd) {
    std::size_t size = 0;
    for (std::u16string_view line : lines)
        size += line.size() + lineEnd.size();
    std::u16string text;
    text.reserve(size);
    for (std::u16string_view line : lines) {
        text += line;
        text += lineEnd;
    }
    return text;
}

} // namespace selection
