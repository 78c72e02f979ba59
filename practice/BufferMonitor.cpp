/*
 * Turns one symbol code into monitor text; the -1 of an empty buffer adds nothing.
 */
#include "practice/BufferMonitor.h"

namespace practice {

std::u16string monitorText(int symbol) {
    if (symbol <= 0 || symbol >= 255)
        return {};
    std::u16string text(1, static_cast<char16_t>(symbol));
    if (symbol == '\r')
        text += u'\n';
    return text;
}

} // namespace practice
