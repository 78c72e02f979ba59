/*
 * Builds the table of adjustable keyer values as the window displays them, and does the arithmetic
 * between keyer values, displayed values, slider positions and stored text. Layout and steps come
 * from a constant table here, while ranges and most defaults are taken from the keyer and scaled
 * on first use. The remaining functions keep no state and work on a row or on plain numbers.
 */
#include "keyerwindow/KeyerRows.h"

#include "keyer/KeyerSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace keyerwindow {
namespace {

// How the window shows each keyer value; the ranges and defaults are the keyer's own.
struct Shown {
    std::string_view key;
    std::string_view group;
    std::string_view label;
    std::string_view unit;
    // Step, decimals and switchedOnLevel are in displayed units and are not scaled again: the
    // fading depth moves by 5 %, not by 5 times the keyer's unit.
    double step;
    int decimals;
    double scale;
    double switchedOnLevel; // only where `off` is set: a moderate level, displayed
    OffBy off;
};

constexpr std::array<Shown, 10> kShown{{
    {"wpm", kKeyingGroup, "Character speed", "WPM", 1, 0, 1, 0, OffBy::nothing},
    {"effective_wpm", kKeyingGroup, "Effective speed", "WPM", 1, 0, 1, 0, OffBy::nothing},
    {"tone_hz", kKeyingGroup, "Tone", "Hz", 10, 0, 1, 0, OffBy::nothing},
    {"rise_ms", kKeyingGroup, "Rise time", "ms", 0.5, 1, 1, 0, OffBy::nothing},
    {"noise_snr_db", "Band noise", "Signal to noise", "dB", 1, 0, 1, 10, OffBy::nan},
    {"noise_bandwidth_hz", "Band noise", "Bandwidth", "Hz", 50, 0, 1, 0, OffBy::nothing},
    {"qsb_depth", "Fading", "Depth", "%", 5, 0, 100, 50, OffBy::zero},
    {"qsb_period_s", "Fading", "Period", "s", 1, 0, 1, 0, OffBy::nothing},
    {"qrm_offset_hz", "Interference", "Offset", "Hz", 10, 0, 1, 0, OffBy::nothing},
    {"qrm_level_db", "Interference", "Level", "dB", 1, 0, 1, -10, OffBy::nan},
}};

SettingRow rowFor(const Shown& shown) {
    // Each key in kShown must be one that findKeyerValue() knows, because the result is
    // dereferenced at once.
    const brenoxex::KeyerValue& value = *brenoxex::findKeyerValue(shown.key);
    const double shownDefault =
        shown.off == OffBy::nothing ? value.defaultValue() * shown.scale : shown.switchedOnLevel;
    return {shown.key,
            shown.group,
            shown.label,
            shown.unit,
            value.min * shown.scale,
            value.max * shown.scale,
            shown.step,
            shown.decimals,
            shown.scale,
            shownDefault,
            shown.off};
}

const std::array<SettingRow, kShown.size()>& rows() {
    // Built once, on the first call, and never moved, so pointers handed out by findRow() and
    // switchRow() stay valid and can be compared by address.
    static const std::array<SettingRow, kShown.size()> built = [] {
        std::array<SettingRow, kShown.size()> made{};
        std::ranges::transform(kShown, made.begin(), rowFor);
        return made;
    }();
    return built;
}

} // namespace

std::span<const SettingRow> settingRows() { return rows(); }

const SettingRow* findRow(std::string_view key) {
    const auto found = std::ranges::find(rows(), key, &SettingRow::key);
    return found == rows().end() ? nullptr : &*found;
}

const SettingRow* switchRow(std::string_view group) {
    const auto found = std::ranges::find_if(rows(), [group](const SettingRow& row) {
        return row.group == group && row.off != OffBy::nothing;
    });
    return found == rows().end() ? nullptr : &*found;
}

double toKeyer(const SettingRow& row, double displayed) { return displayed / row.scale; }
double toDisplay(const SettingRow& row, double keyerValue) { return keyerValue * row.scale; }

bool isOff(const SettingRow& row, double keyerValue) {
    switch (row.off) {
    case OffBy::nan:
        // NaN compares unequal even to itself, so == could not find it.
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
    // Rounded rather than cut off, because a quotient such as 19.999… would lose the last step.
    // Fading depth, 0 to 100 in steps of 5, gives 20 steps and thus 21 positions.
    return static_cast<int>(std::lround((row.max - row.min) / row.step));
}

int sliderPosition(const SettingRow& row, double displayed) {
    // Values between two steps go to the nearer one: a depth of 58 gives 11.6, so position 12,
    // which stands for 60. The clamp keeps values outside the range at the ends.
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
    constexpr double hole = brenoxex::kQrmOffsetHole;
    if (std::fabs(wanted) >= hole)
        return wanted;
    // From 50 a step of 10 down asks for 40 and gets -50; from 200 a typed 20 gets 50. The edges
    // themselves pass the first test, so a second call leaves the result unchanged.
    if (previous == hole && wanted < previous)
        return -hole;
    if (previous == -hole && wanted > previous)
        return hole;
    return wanted < 0 ? -hole : hole;
}

double roundedToShown(const SettingRow& row, double keyerValue) {
    const double unit = std::pow(10.0, row.decimals);
    // A keyer depth of 0.333 displays as 33.3, rounds to 33 and returns as 0.33. NaN stays NaN.
    return toKeyer(row, std::round(toDisplay(row, keyerValue) * unit) / unit);
}

std::string storedText(double keyerValue) {
    if (std::isnan(keyerValue))
        return "off";
    std::array<char, 32> buffer{};
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // with a point in every locale. It adds no terminator, so result.ptr marks the end.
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
