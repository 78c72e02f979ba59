// Any text in a count field reads as a number or 0, never crashes, and a number read back from
// its decimal form is the same number.
#include "practice/CountText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const int value = practice::readCount(text);
    const std::string decimal = std::to_string(value);
    if (practice::readCount(std::u16string(decimal.begin(), decimal.end())) != value)
        std::abort();
    return 0;
}
