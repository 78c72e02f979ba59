#pragma once

#include "practice/RandomDraw.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace practice {

// The symbol of a character: the low 8 bits of its UTF-16 code unit.
inline std::uint8_t symbolOf(char16_t unit) { return static_cast<std::uint8_t>(unit & 0xFF); }

// What stands between two groups or words: a space, or with the delimiter on, the delimiter
// framed in spaces (so an empty delimiter gives two spaces).
std::u16string groupSeparator(bool delimiterOn, std::u16string_view delimiter);

inline constexpr std::u16string_view kGroupOpener = u"\rvvv * ";
inline constexpr std::u16string_view kGroupEnd = u" +";
inline constexpr int kGroupLength = 5;

// Whether `put` took the symbol: a put that returns nothing always does.
template <class Put> bool tookSymbol(Put& put, std::uint8_t symbol) {
    if constexpr (std::is_void_v<std::invoke_result_t<Put&, std::uint8_t>>) {
        put(symbol);
        return true;
    } else {
        return put(symbol);
    }
}

// The number of symbols composeGroups puts for `count` groups when every one is taken.
std::uint64_t groupSendLength(int count, std::u16string_view set, std::size_t separatorLength);

// Puts a practice send: CR "vvv * ", max(count, 1) groups of five characters of `set`, each the
// one at the position `pickPosition()` returns, joined by `separator`, then " +". With an empty
// set there is nothing to practise and nothing is put. Composing stops at the first symbol that
// `put` refuses (returns false): a huge count must not hold the caller once the keyer is full.
// Returns the number of symbols taken.
template <class Pick, class Put>
std::uint64_t composeGroupsWith(int count, std::u16string_view set, std::u16string_view separator,
                                Pick&& pickPosition, Put&& put) {
    if (set.empty())
        return 0;
    std::uint64_t taken = 0;
    const auto putSymbol = [&](std::uint8_t symbol) {
        if (!tookSymbol(put, symbol))
            return false;
        ++taken;
        return true;
    };
    const auto putText = [&](std::u16string_view text) {
        for (char16_t unit : text)
            if (!putSymbol(symbolOf(unit)))
                return false;
        return true;
    };
    const auto putGroup = [&] {
        for (int i = 0; i < kGroupLength; ++i)
            if (!putSymbol(symbolOf(set[pickPosition()])))
                return false;
        return true;
    };
    if (!putText(kGroupOpener))
        return taken;
    for (int group = 1; group < count; ++group)
        if (!putGroup() || !putText(separator))
            return taken;
    if (putGroup())
        putText(kGroupEnd);
    return taken;
}

// Characters drawn uniformly: one that occurs k times in `set` is drawn k times as often.
template <class Put>
std::uint64_t composeGroups(int count, std::u16string_view set, std::u16string_view separator,
                            RandomDraw& draw, Put&& put) {
    return composeGroupsWith(
        count, set, separator, [&] { return draw.below(set.size()); }, put);
}

// The character at position i of `set` drawn in proportion to weights[i] (one weight per
// position of the set).
template <class Put>
std::uint64_t composeGroups(int count, std::u16string_view set, std::u16string_view separator,
                            std::span<const double> weights, RandomDraw& draw, Put&& put) {
    if (!set.empty() && weights.size() != set.size())
        throw std::invalid_argument("The draw weights do not match the character set");
    return composeGroupsWith(
        count, set, separator, [&] { return draw.weighted(weights); }, put);
}

} // namespace practice
