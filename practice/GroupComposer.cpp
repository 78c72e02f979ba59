#include "practice/GroupComposer.h"

namespace practice {

std::u16string groupSeparator(bool delimiterOn, std::u16string_view delimiter) {
    if (!delimiterOn)
        return u" ";
    std::u16string separator = u" ";
    separator += delimiter;
    separator += u' ';
    return separator;
}

} // namespace practice
