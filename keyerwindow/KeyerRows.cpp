#include "keyerwindow/KeyerRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace keyerwindow {
namespace {

// Ranges as the keyer accepts them; switched values show a moderate level when turned on.
constexpr std::array<SettingRow, 10> kRows{{
    {"wpm", kKeyingGroup, "Character speed", "WPM", 5, 80, 1, 0, 1, 20, OffBy::nothing},
    {"effective_wpm", kKeyingGroup, "Effective speed", "WPM", 5, 80, 1, 0, 1, 20, OffBy::nothing},
    {"tone_hz", kKeyingGroup, "Tone", "Hz", 300, 1500, 10, 0, 1, 700, OffBy::nothing},
    {"rise_ms", kKeyingGroup, "Rise time", "ms", 1, 15, 0.5, 1, 1, 5, OffBy::nothing},
    {"noise_snr_db", "Band noise", "Signal to noise", "dB", -10, 30, 1, 0, 1, 10, OffBy::nan},
    {"noise_bandwidth_hz", "Band noise", "Bandwidth", "Hz", 100, 3000, 50, 0, 1, 500,
     OffBy::nothing},
    {"qsb_depth", "Fading", "Depth", "%", 0, 100, 5, 0, 100, 50, OffBy::zero},
    {"qsb_period_s", "Fading", "Period", "s", 2, 30, 1, 0, 1, 10, OffBy::nothing},
    {"qrm_offset_hz", "Interference", "Offset", "Hz", -1000, 1000, 10, 0, 1, 400, OffBy::nothing},
    {"qrm_level_db", "Interference", "Level", "dB", -30, 10, 1, 0, 1, -10, OffBy::nan},
}};

} // namespace

std::span<const SettingRow> settingRows() { return kRows; }

const SettingRow* findRow(std::string_view key) {
    const auto found = std::ranges::find(kRows, key, &SettingRow::key);
    return found == kRows.end() ? nullptr : &*found;
}

const SettingRow* switchRow(std::string_view group) {
    const auto found = std::ranges::find_if(kRows, [group](const SettingRow& row) {
        return row.group == group && row.off != OffBy::nothing;
    });
    return found == kRows.end() ? nullptr : &*found;
}

double toKeyer(const SettingRow& row, double displayed) { return displayed / row.scale; }
double toDisplay(const SettingRow& row, double keyerValue) { return keyerValue * row.scale; }

bool isOff(const SettingRow& row, double keyerValue) {
    switch (row.off) {
    case OffBy::nan:
        return std::isnan(keyerValue);
    case OffBy::zero:
        return keyerValue == 0;
    case OffBy::nothing:
        break;
    }
    return false;
}

double offValue(const SettingRow& row) { return row.off == OffBy::nan ? NAN : 0.0; }

int sliderSteps(const SettingRow& row) {
    return static_cast<int>(std::lround((row.max - row.min) / row.step));
}

int sliderPosition(const SettingRow& row, double displayed) {
    const long position = std::lround((displayed - row.min) / row.step);
    return static_cast<int>(std::clamp(position, 0L, static_cast<long>(sliderSteps(row))));
}

double valueAtPosition(const SettingRow& row, int position) {
    return row.min + position * row.step;
}

double effectiveMaximum(double wpm) { return wpm; }

double effectiveAfterSpeedChange(double wpm, double effectiveWpm) {
    return std::min(wpm, effectiveWpm);
}

double allowedOffset(double wanted, double previous) {
    if (std::fabs(wanted) >= kOffsetHole)
        return wanted;
    if (previous == kOffsetHole && wanted < previous)
        return -kOffsetHole;
    if (previous == -kOffsetHole && wanted > previous)
        return kOffsetHole;
    return wanted < 0 ? -kOffsetHole : kOffsetHole;
}

double roundedToShown(const SettingRow& row, double keyerValue) {
    const double unit = std::pow(10.0, row.decimals);
    return toKeyer(row, std::round(toDisplay(row, keyerValue) * unit) / unit);
}

std::string storedText(double keyerValue) {
    if (std::isnan(keyerValue))
        return "off";
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), keyerValue);
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> parseStored(std::string_view text) {
    if (text == "off")
        return NAN;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Partial numbers ("12abc") and the spelled-out infinities and NaN are no stored values.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace keyerwindow
