#pragma once

// The sending practice's rules on plain values: the practice text, the elements the keyer read
// from the learner's keying, the fist figures and the check that is kept.

#include "copycheck/SendingCheck.h"
#include "practice/RandomDraw.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sending {

// Where the practice text comes from: as the main window's sends would draw it, or a drill.
enum class TextSource { Field1Groups = 0, Field2Groups = 1, Field3Text = 2, KochDrill = 3 };

// The keyer's key modes ("key_mode").
enum class KeyMode { Straight = 0, IambicA = 1, IambicB = 2, Ultimatic = 3 };

// One element of the learner's keying as the keyer's decoder read it: the kinds
// _BrenoxGetElementFromKeyBuffer returns.
enum class ElementKind { Dit = 1, Dah = 2, ElementSpace = 3, CharacterSpace = 4, WordSpace = 5 };
struct KeyedElement {
    ElementKind kind;
    double microseconds = 0;
};

// What a send would key (a group send's or field 3's symbols, Latin-1) as the text to key:
// without the opener and the end sign, which are the trainer's, not practice.
std::u16string practiceFromSymbols(std::span<const std::uint8_t> symbols);

// Koch-style drill: `groups` groups of five of the lesson's characters, the newly added ones
// drawn as often as all the learnt ones together (uniform when either is empty).
std::u16string kochDrill(std::u16string_view learnt, std::u16string_view added, int groups,
                         practice::RandomDraw& draw);

// The decoded text shows a pattern that is no character as this.
inline constexpr char16_t kUnreadable = u'\u25A1';
// A code from _BrenoxGetSymFromKeyBuffer as a character: Latin-1, 0 unreadable.
char16_t decodedCharacter(int code);

// Both paddles' lines (bit 0 dit or straight key, bit 1 dah), exchanged when swapped.
int keyLines(bool ditClosed, bool dahClosed, bool swapped);

// The figures of a fist, measured on its elements. The unit is measured from the marks and the
// spaces inside characters (dit 1, dah 3, space 1 unit); spaces before the first and after the
// last mark are no part of the keying and are left out.
copycheck::FistFigures measureFist(std::span<const KeyedElement> elements);

// One mark or space of a character in the picture, in units of the measured speed.
struct PicturePart {
    bool mark = false;
    double units = 0;      // as keyed
    double idealUnits = 0; // as it should be
};
using PictureCharacter = std::vector<PicturePart>;
// The last `count` characters' marks and the spaces between them, oldest first.
std::vector<PictureCharacter> lastCharacters(std::span<const KeyedElement> elements,
                                             std::size_t count);

// A check of what was keyed against the practice text: the score as the copy check scores, the
// characters' tallies and the fist. A straight key's speed is the measured one.
copycheck::SendingCheck checkSending(std::u16string_view expected, std::u16string_view decoded,
                                     std::span<const KeyedElement> elements, KeyMode mode,
                                     double keyWpm, std::int64_t timeMs);

} // namespace sending
