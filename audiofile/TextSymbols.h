#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// UTF-8 text to the keyer's 8-bit symbols, as it streams in.
namespace audiofile {

// Latin-1 code points the keyer has Morse for become their symbols (so ä ö ü é key); each run of
// white space becomes one word space between two words; everything else is skipped and counted.
// Input may arrive in pieces that split a character anywhere.
class TextSymbols {
public:
    void feed(std::string_view bytes, std::vector<std::uint8_t>& out);
    // The end of the text: a character cut off at the end counts as skipped.
    void finish();
    std::uint64_t skipped() const { return skipped_; }

private:
    void codePoint(std::uint32_t point, std::vector<std::uint8_t>& out);

    std::uint32_t point_ = 0;
    int pending_ = 0; // continuation bytes still due
    int length_ = 0;  // bytes of the character being read
    bool spaceDue_ = false;
    bool anyWord_ = false;
    std::uint64_t skipped_ = 0;
};

} // namespace audiofile
