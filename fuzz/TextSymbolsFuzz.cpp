// marlek-cw's text decoder on any bytes, cut into pieces anywhere: the same symbols and the same
// count of skipped characters as in one piece; only keyed symbols and single spaces between
// words; never more skipped than bytes.
#include "audiofile/TextSymbols.h"
#include "keyer/MorseTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte sets where the text is cut into pieces.
    const std::size_t step = data[0] % 7 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    audiofile::TextSymbols whole;
    std::vector<std::uint8_t> once;
    whole.feed(text, once);
    whole.finish();

    audiofile::TextSymbols pieces;
    std::vector<std::uint8_t> inPieces;
    for (std::size_t at = 0; at < text.size(); at += step)
        pieces.feed(text.substr(at, step), inPieces);
    pieces.finish();

    if (once != inPieces || whole.skipped() != pieces.skipped() || whole.skipped() > text.size())
        std::abort();
    for (std::size_t i = 0; i < once.size(); ++i) {
        const bool space = once[i] == ' ';
        if (space && (i == 0 || i + 1 == once.size() || once[i - 1] == ' '))
            std::abort(); // a leading, trailing or doubled word space
        if (!space && brenoxex::morse::kindOf(once[i]) != brenoxex::morse::Kind::Keyed)
            std::abort();
    }
    return 0;
}
