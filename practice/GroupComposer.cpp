/*
 * Builds the separator between groups and predicts the length of a whole group send.
 */
#include "practice/GroupComposer.h"

#include <algorithm>

namespace practice {

std::u16string groupSeparator(bool delimiterOn, std::u16string_view delimiter) {
    if (!delimiterOn)
        return u" ";
    std::u16string separator = u" ";
    separator += delimiter;
    separator += u' ';
    return separator;
}

std::uint64_t groupSendLength(int count, std::u16string_view set, std::size_t separatorLength) {
    if (set.empty())
        return 0;
    const auto groups = static_cast<std::uint64_t>(std::max(count, 1));
    // Two groups with a one-symbol separator give 7 + 10 + 1 + 2 = 20; the 64-bit `groups` keeps
    // huge counts from overflowing.
    return kGroupOpener.size() + groups * kGroupLength + (groups - 1) * separatorLength +
           kGroupEnd.size();
}

} // namespace practice
