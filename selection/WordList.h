#pragma once

#include <cstddef>
#include <cstdint>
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

// The lines of a text: CR LF, LF and CR each end a line, a final break adds no line, and a line
// longer than kMaxLineLength is split (never between the halves of a surrogate pair). The views
// point into `text`.
std::vector<std::u16string_view> splitStoreLines(std::u16string_view text);

// The text of a store holding `lines`: each line followed by `lineEnd`.
std::u16string joinStoreLines(const std::vector<std::u16string_view>& lines,
                              std::u16string_view lineEnd = u"\r\n");

} // namespace selection
