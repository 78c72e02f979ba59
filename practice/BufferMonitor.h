#pragma once

#include <string>

namespace practice {

// What a symbol read from the keyer adds to the monitor: codes 1 … 254 as the character of that
// code, CR followed by LF so that it breaks the line, anything else nothing.
std::u16string monitorText(int symbol);

} // namespace practice
