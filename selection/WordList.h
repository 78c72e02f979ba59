#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace selection {

// A store line is read with at most this many UTF-16 code units; a longer line becomes several.
inline constexpr std::size_t kMaxLineLength = 4096;

// Word list files larger than this are refused: a list of words has no need of more, and the store
// holds several times a file's size.
inline constexpr std::int64_t kMaxWordListBytes = 64 * 1024 * 1024;

// The text of a word list file. A byte-order mark decides (UTF-8, UTF-16 LE, UTF-16 BE); without
// one each line is UTF-8 when it is valid UTF-8, otherwise Windows-1252, the single-byte code page
// of word lists written on Windows. Malformed sequences after a mark become U+FFFD.
std::u16string decodeWordList(std::string_view bytes);

// The lines of a text: CR LF, LF, CR and the Unicode line and paragraph separators each end a line
// (the store control shows every one of them as a line break), a final break adds no line, and a
// line longer than kMaxLineLength is split (never between the halves of a surrogate pair). The
// views point into `text`.
std::vector<std::u16string_view> splitStoreLines(std::u16string_view text);

// The store lines of a word list file, decoded as decodeWordList does, handed to `take` a piece of
// about `pieceBytes` bytes of the file at a time (with the bytes the piece took), so the caller
// never holds the whole decoded text; stops early when `take` returns false. The pieces' lines
// together are exactly splitStoreLines(decodeWordList(bytes)).
using StorePieceTaker =
    std::function<bool(const std::vector<std::u16string_view>& lines, std::size_t bytesTaken)>;
void forEachStorePiece(std::string_view bytes, std::size_t pieceBytes, const StorePieceTaker& take);

// The text of a store holding `lines`: each line followed by `lineEnd`.
std::u16string joinStoreLines(const std::vector<std::u16string_view>& lines,
                              std::u16string_view lineEnd = u"\r\n");

} // namespace selection
