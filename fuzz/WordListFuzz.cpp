// Any file decodes to text whose lines, split and joined again, are the same lines; no line is
// longer than the store reads, and nothing crashes.
#include "selection/WordList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text =
        selection::decodeWordList(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto lines = selection::splitStoreLines(text);
    for (std::u16string_view line : lines)
        if (line.size() > selection::kMaxLineLength ||
            line.find_first_of(u"\r\n") != std::u16string_view::npos)
            std::abort();
    const std::u16string joined = selection::joinStoreLines(lines);
    if (selection::splitStoreLines(joined) != lines)
        std::abort();
    return 0;
}
