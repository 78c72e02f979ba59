// A keyer value as keyer.conf stores it ("name", a NUL, the stored text), read back as the keyer
// window reads it: text that is no value is turned away; a value the keyer takes is held
// exactly, leaves every setting in its range, and reads back the same from its stored form.
#include "keyer/KeyerSettings.h"
#include "keyerwindow/KeyerRows.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view name = input.substr(0, split);
    const std::string_view text =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const std::optional<double> value = keyerwindow::parseStored(text);
    if (!value)
        return 0;
    if (std::isnan(*value) != (text == "off") || std::isinf(*value))
        std::abort();
    const std::optional<double> again = keyerwindow::parseStored(keyerwindow::storedText(*value));
    if (!again || (std::isnan(*value) ? !std::isnan(*again) : *again != *value))
        std::abort();

    brenoxex::KeyerSettings settings;
    if (!brenoxex::setKeyerValue(settings, name, *value))
        return 0;
    const double held = brenoxex::keyerValue(settings, name);
    if (std::isnan(*value) ? !std::isnan(held) : held != *value)
        std::abort();
    if (!(settings.effectiveWpm <= settings.wpm) || std::fabs(settings.qrmOffsetHz) < 50)
        std::abort();
    return 0;
}
