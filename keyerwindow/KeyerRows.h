#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keyerwindow {

// How a condition is switched off in the keyer: by NaN or by zero in one of its values.
enum class OffBy { nothing, nan, zero };

// One keyer value as the window shows it: a slider and a spin box in `unit`. The window shows
// `display = keyer value × scale` (fading depth is 0 … 1 in the keyer and 0 … 100 % on screen).
struct SettingRow {
    std::string_view key;   // the keyer's name for the value, also its key in the settings file
    std::string_view group; // rows of one group share a box; a condition's group has a switch
    std::string_view label;
    std::string_view unit;
    double min; // displayed range (the keyer's, scaled) and steps
    double max;
    double step;
    int decimals;
    double scale;
    // The displayed value while the keyer holds none: the keyer's default, or for the value that
    // switches a condition, the level it takes when the condition is first switched on.
    double shownDefault;
    OffBy off; // set only on the value that switches its group's condition
};

inline constexpr std::string_view kKeyingGroup = "Keying";

// The window's rows in the order they are shown and applied (character speed before effective
// speed, which may not exceed it). Their ranges and defaults are the keyer's (KeyerSettings.h).
std::span<const SettingRow> settingRows();
const SettingRow* findRow(std::string_view key);
// The row that switches `group` on and off; nullptr for the keying group.
const SettingRow* switchRow(std::string_view group);

// The keyer value for a displayed one, and back.
double toKeyer(const SettingRow& row, double displayed);
double toDisplay(const SettingRow& row, double keyerValue);
// Whether a keyer value means that the row's condition is off.
bool isOff(const SettingRow& row, double keyerValue);
// The keyer value that switches the row's condition off.
double offValue(const SettingRow& row);

// The slider's positions: one per step from min to max.
int sliderSteps(const SettingRow& row);
int sliderPosition(const SettingRow& row, double displayed);
double valueAtPosition(const SettingRow& row, int position);

// The effective speed's highest value and its value after the character speed changes to
// `wpm`: it follows the character speed down and stays where it is otherwise.
double effectiveMaximum(double wpm);
double effectiveAfterSpeedChange(double wpm, double effectiveWpm);

// The interference offset may not lie within the keyer's hole around the signal (±50 Hz). A
// displayed value that does moves to the edge beyond the hole when it came from the other edge (a
// step or a slider move through the hole), else to the nearer edge.
double allowedOffset(double wanted, double previous);

// The keyer value the row's control shows for `keyerValue`: rounded to the row's decimals, so
// that what the controls show is what the keyer keys.
double roundedToShown(const SettingRow& row, double keyerValue);

// A keyer value as the settings file stores it ("off" for NaN) and back; nullopt for text that
// is no value.
std::string storedText(double keyerValue);
std::optional<double> parseStored(std::string_view text);

} // namespace keyerwindow
