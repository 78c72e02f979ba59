#pragma once

#include "practice/RandomDraw.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace selection {

// The character classes the selection list is filled with.
inline constexpr std::u16string_view kCharacterClass = u"abcdefghijklmnopqrstuvwxyz";
inline constexpr std::u16string_view kNumberClass = u"0123456789";
inline constexpr std::u16string_view kSpecialClass = u".,-=?/()@\"";
inline constexpr std::u16string_view kAllClass =
    u"abcdefghijklmnopqrstuvwxyz0123456789.,-=?/()@\"'";

// The classes "Select" and "Deselect" tick by, judged on an item's first character.
enum class TickClass { Characters, Numbers, Special, All };
bool inTickClass(TickClass tickClass, char16_t first);

// The window's outer height for a list of `items` rows of `rowHeight` pixels, never below the
// window's minimum.
inline constexpr int kMinimumOuterHeight = 195;
inline constexpr int kMinimumOuterWidth = 204;
inline constexpr int kListExtraHeight = 104;
int fillOuterHeight(std::size_t items, int rowHeight);

// The answer "0" to "Input count of words" asks for no words; any other answer is read as a whole
// number (practice::parseWholeNumber).
inline bool asksForNoWords(std::u16string_view answer) { return answer == u"0"; }

inline constexpr int kMaxAttempts = 1000;
inline constexpr int kMaxDrawsPerAttempt = 1000;

// Draws practice words from the store `lines`: up to kMaxAttempts attempts, each drawing up to
// kMaxDrawsPerAttempt lines from the second to the last until one whose lower-cased characters
// all occur in `selected`. Words found are lower-cased (A–Z only) and joined by `separator`. The
// run ends once `count` words are taken, compared unsigned: a negative count is never reached and
// a count of 0 still makes the first attempt. A store of fewer than two lines offers only the
// empty word.
std::u16string drawWords(std::span<const std::u16string_view> lines, std::u16string_view selected,
                         std::int32_t count, std::u16string_view separator,
                         practice::RandomDraw& draw);

} // namespace selection
