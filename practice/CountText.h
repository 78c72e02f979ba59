#pragma once

#include <string_view>

namespace practice {

// The value of a count field: a whole number, optionally signed and surrounded by blanks. Any
// other text, or one outside the 32-bit range, reads as 0.
int readCount(std::u16string_view text);

} // namespace practice
