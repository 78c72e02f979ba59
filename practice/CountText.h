#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace practice {

// A whole number, optionally signed and surrounded by white space, within the 32-bit range; or
// nothing for any other text.
std::optional<std::int32_t> parseWholeNumber(std::u16string_view text);

// The value of a count field: its whole number, or 0 for any other text.
inline int readCount(std::u16string_view text) { return parseWholeNumber(text).value_or(0); }

} // namespace practice
