// The transceiver link's rules on plain values: command bytes, reply splitting, the time stamp,
// the port list and the serial error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transceiver {

// The port the serial link opens when no other is chosen.
inline constexpr std::u16string_view kDesignPort = u"COM10";

// The bytes of a command on the wire: the low 8 bits of each UTF-16 code unit, nothing appended.
std::string commandBytes(std::u16string_view command);

// Received bytes as text, one character per byte (Latin-1).
std::u16string decodeSingleByte(std::string_view bytes);

// Appends `received` to `pending` and moves every complete reply (up to and including its ";")
// out of it, in order; text after the last ";" stays pending. Linear in the size of `received`:
// `pending` never holds a ";", so only the new text is searched.
std::vector<std::u16string> takeReplies(std::u16string& pending, std::u16string_view received);

// A locale's long time format without its time zone field, as a clock on the desk shows it.
std::u16string withoutTimeZone(std::u16string_view timeFormat);

// Date and time, the time and its blank left out exactly at midnight.
std::u16string timeStamp(std::u16string_view date, std::u16string_view time, bool atMidnight);

// Port names in text order (code unit by code unit, so "COM10" before "COM2").
std::vector<std::u16string> sortedPortNames(std::vector<std::u16string> names);
// Where the design port stands in `names`, if it is there.
std::optional<std::size_t> designPortIndex(const std::vector<std::u16string>& names);

// The device a port field names: blanks around it ignored, empty means the design port, a bare
// name lives in /dev, a path is used as it stands.
std::u16string portLocation(std::u16string_view fieldText);

// The system error number whose description is `description`, or 0 when none has it.
int errorNumberFromDescription(std::string_view description);

// "What failed (Error: N)".
std::string serialErrorText(std::string_view what, int errorNumber);

} // namespace transceiver
