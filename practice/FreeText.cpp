/*
 * Frames and unframes the free text, counts its lines and words the German status messages about a
 * send.
 */
#include "practice/FreeText.h"

namespace practice {
namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

std::u16string decimal(long long value) {
    // The digits and the minus sign are ASCII, so widening each char gives the right UTF-16.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::u16string frameFreeText(std::u16string_view text, bool withOpener, bool withEnd) {
    std::u16string framed;
    if (withOpener)
        framed += kFreeTextOpener;
    framed += text;
    if (withEnd)
        framed += kFreeTextEnd;
    return framed;
}

std::u16string_view practiceInside(std::u16string_view keyed) {
    // Line breaks go first because the opener is recognised only at the very front: "\r\nvvv * abc
    // +" becomes "abc".
    while (keyed.starts_with(u'\r') || keyed.starts_with(u'\n'))
        keyed.remove_prefix(1);
    if (keyed.starts_with(kFreeTextOpener))
        keyed.remove_prefix(kFreeTextOpener.size());
    if (keyed.ends_with(kFreeTextEnd))
        keyed.remove_suffix(kFreeTextEnd.size());
    return keyed;
}

int countLines(std::u16string_view text) {
    if (text.empty())
        return 0;
    // Starts at the line before the first break and adds one per break, so "ab\r\n" reaches 2 and
    // the empty last line is taken off again below.
    int lines = 1;
    for (std::size_t at = text.find(kLineBreak); at != std::u16string_view::npos;
         at = text.find(kLineBreak, at + kLineBreak.size()))
        ++lines;
    if (text.ends_with(kLineBreak))
        --lines;
    return lines;
}

std::u16string symbolsTransferred(std::uint64_t symbolCount) {
    return decimal(static_cast<long long>(symbolCount)) + u" Zeichen übertragen";
}

std::u16string transferStatus(std::size_t symbolCount, int lineCount) {
    return symbolsTransferred(symbolCount) + u" " + decimal(lineCount) + u" Zeilen";
}

std::u16string refusedNote(std::uint64_t refused) {
    if (refused == 0)
        return {};
    return u" (" + decimal(static_cast<long long>(refused)) + u" nicht angenommen: Puffer voll)";
}

} // namespace practice
