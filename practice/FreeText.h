#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace practice {

// Field 3's text is its lines joined by CR LF: it ends with CR LF exactly when its last line is
// empty.
inline constexpr std::u16string_view kFreeTextOpener = u"vvv * ";
inline constexpr std::u16string_view kFreeTextEnd = u" +";

// The text to send, with the opener in front and the end sign behind where they are asked for.
std::u16string frameFreeText(std::u16string_view text, bool withOpener, bool withEnd);

// The practice inside a keyed text as a practice file holds it: without the line breaks and the
// opener "vvv * " in front, and without the end sign " +" behind.
std::u16string_view practiceInside(std::u16string_view keyed);

// The number of lines of a CR LF text, less one when the last line is empty: "" has 0 lines,
// "ab" and "ab\r\n" have 1, "ab\r\ncd" has 2.
int countLines(std::u16string_view text);

// The status after a send: "<n> Zeichen übertragen <lines> Zeilen".
std::u16string transferStatus(std::size_t symbolCount, int lineCount);
// Its first half, for a group send the keyer could not take whole: "<n> Zeichen übertragen".
std::u16string symbolsTransferred(std::uint64_t symbolCount);

// What the status adds when the keyer's buffer was full and refused part of a send:
// " (<n> nicht angenommen: Puffer voll)"; nothing when it took everything.
std::u16string refusedNote(std::uint64_t refused);

} // namespace practice
