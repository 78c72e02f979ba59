/*
 * Decodes UTF-8 piece by piece into keyer symbols. feed() builds a character in point_, which with
 * pending_ and length_ survives between calls, and passes each valid one to codePoint(), which
 * appends its symbol, notes a space or counts it as skipped. Call finish() after the last feed(),
 * as only it counts a character cut off there.
 */
#include "audiofile/TextSymbols.h"

#include "keyer/MorseTable.h"

namespace audiofile {
namespace {

bool isSpace(std::uint32_t point) {
    return point == ' ' || (point >= '\t' && point <= '\r') || point == 0xA0 || point == 0x2028 ||
           point == 0x2029;
}

} // namespace

void TextSymbols::codePoint(std::uint32_t point, std::vector<std::uint8_t>& out) {
    if (isSpace(point)) {
        spaceDue_ = anyWord_;
        return;
    }
    if (point == 0xFEFF) // a byte-order mark says nothing
        return;
    // The range test comes first because the cast keeps only the low byte: U+0141 would otherwise
    // be looked up as 0x41, the letter A.
    if (point > 0xFF ||
        brenoxex::morse::kindOf(static_cast<std::uint8_t>(point)) != brenoxex::morse::Kind::Keyed) {
        // A space already due stays due, so "a € b" still gives one space between a and b.
        ++skipped_;
        return;
    }
    // A space only between two words: never leading, never trailing, never doubled.
    if (spaceDue_)
        out.push_back(' ');
    spaceDue_ = false;
    anyWord_ = true;
    out.push_back(static_cast<std::uint8_t>(point));
}

void TextSymbols::feed(std::string_view bytes, std::vector<std::uint8_t>& out) {
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (pending_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                // Each continuation byte adds six bits: for ä, C3 A4, 0x03 becomes 0xC0 | 0x24 =
                // 0xE4.
                point_ = (point_ << 6) | (byte & 0x3F);
                if (--pending_ == 0) {
                    // Overlong forms and surrogates are not characters.
                    const bool overlong = (length_ == 2 && point_ < 0x80) ||
                                          (length_ == 3 && point_ < 0x800) ||
                                          (length_ == 4 && point_ < 0x10000);
                    if (overlong || point_ > 0x10FFFF || (point_ >= 0xD800 && point_ <= 0xDFFF))
                        ++skipped_;
                    else
                        codePoint(point_, out);
                }
                continue;
            }
            ++skipped_; // a character broken off: this byte starts afresh
            pending_ = 0;
        }
        if (byte < 0x80) {
            codePoint(byte, out);
        } else if ((byte & 0xE0) == 0xC0) {
            point_ = byte & 0x1F;
            length_ = 2;
            pending_ = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            point_ = byte & 0x0F;
            length_ = 3;
            pending_ = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            point_ = byte & 0x07;
            length_ = 4;
            pending_ = 3;
        } else {
            ++skipped_; // a stray continuation byte or no UTF-8 at all
        }
    }
}

void TextSymbols::finish() {
    if (pending_ > 0)
        ++skipped_;
    // A second finish() then counts nothing more; the word state stays, so later text continues
    // this one.
    pending_ = 0;
}

} // namespace audiofile
