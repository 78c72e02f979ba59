/*
 * Translates between one-byte symbols and their dot-dash patterns, in both directions. A single
 * list of entries is the source for both: it is expanded at compile time into a 256-slot array for
 * lookups by symbol, and searched in order for lookups by pattern. Letters are listed in small
 * form only, so capitals are filled in when the array is built and restored when a pattern is
 * turned back into a symbol.
 */
#include "keyer/MorseTable.h"

#include <array>

namespace brenoxex::morse {
namespace {

struct Entry {
    unsigned char symbol;
    const char* pattern;
};

// ITU-R M.1677-1 where it has the sign; "!" as the common -.-.--, "*" as the start sign (KA).
constexpr Entry kEntries[] = {
    {'a', ".-"},     {'b', "-..."},   {'c', "-.-."},    {'d', "-.."},    {'e', "."},
    {'f', "..-."},   {'g', "--."},    {'h', "...."},    {'i', ".."},     {'j', ".---"},
    {'k', "-.-"},    {'l', ".-.."},   {'m', "--"},      {'n', "-."},     {'o', "---"},
    {'p', ".--."},   {'q', "--.-"},   {'r', ".-."},     {'s', "..."},    {'t', "-"},
    {'u', "..-"},    {'v', "...-"},   {'w', ".--"},     {'x', "-..-"},   {'y', "-.--"},
    {'z', "--.."},   {'0', "-----"},  {'1', ".----"},   {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},   {'7', "--..."},  {'8', "---.."},
    {'9', "----."},  {'.', ".-.-.-"}, {',', "--..--"},  {'?', "..--.."}, {'/', "-..-."},
    {'=', "-...-"},  {'+', ".-.-."},  {'-', "-....-"},  {'@', ".--.-."}, {'(', "-.--."},
    {')', "-.--.-"}, {'"', ".-..-."}, {'\'', ".----."}, {':', "---..."}, {';', "-.-.-."},
    {'!', "-.-.--"}, {'*', "-.-.-"},  {0xE4, ".-.-"},   {0xF6, "---."},  {0xFC, "..--"},
    {0xE9, "..-.."},
};

// One slot for every byte value, so a std::uint8_t index is always in bounds; a null slot means
// the symbol has no pattern.
struct Table {
    std::array<const char*, 256> pattern{};
    constexpr Table() {
        for (const Entry& entry : kEntries)
            pattern[entry.symbol] = entry.pattern;
        // Copies slots filled by the loop above, so it has to run after it: 'C' takes the pattern
        // of 'c'.
        for (int c = 'A'; c <= 'Z'; ++c)
            pattern[c] = pattern[c - 'A' + 'a'];
        for (int c : {0xC4, 0xD6, 0xDC, 0xC9}) // Ä Ö Ü É: Latin-1 capitals are 0x20 below
            pattern[c] = pattern[c + 0x20];
    }
};

constexpr Table kTable;

} // namespace

Kind kindOf(std::uint8_t symbol) {
    if (kTable.pattern[symbol])
        return Kind::Keyed;
    // Space and line breaks have no entry in the table, so they get this far and are told apart
    // from unknown codes here.
    if (symbol == ' ')
        return Kind::WordSpace;
    if (symbol == '\r' || symbol == '\n')
        return Kind::LineBreak;
    return Kind::Unknown;
}

std::string_view patternOf(std::uint8_t symbol) {
    const char* pattern = kTable.pattern[symbol];
    // Empty for spaces and line breaks as well as unknown codes; kindOf tells them apart. The view
    // refers to a string literal, so it stays valid.
    return pattern ? std::string_view(pattern) : std::string_view();
}

std::optional<std::uint8_t> symbolOfPattern(std::string_view pattern) {
    // The whole pattern must match, and an empty one matches no entry.
    for (const Entry& entry : kEntries) {
        if (pattern != entry.pattern)
            continue;
        const std::uint8_t symbol = entry.symbol;
        // Small letters, ASCII and Latin-1 alike, have their capital 0x20 below.
        const bool small = (symbol >= 'a' && symbol <= 'z') || symbol >= 0xE0;
        // "..--" finds 0xFC and returns 0xDC; digits and punctuation are returned as listed.
        return small ? static_cast<std::uint8_t>(symbol - 0x20) : symbol;
    }
    return std::nullopt;
}

} // namespace brenoxex::morse
