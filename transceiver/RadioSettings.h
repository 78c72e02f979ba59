// How a radio reached through Hamlib is set up: the plain value the radio dialog hands over,
// and the Hamlib configuration it makes, free of the toolkit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transceiver {

// How the radio is switched to transmit.
enum class TransmitSwitch { Cat, Rts, Dtr, None };

struct RadioSettings {
    int serialRate = 0; // 0: the model's own default
    TransmitSwitch transmit = TransmitSwitch::Cat;
    bool radioKeysPractice = false; // practice keyed by the radio's own keyer where it has one

    bool operator==(const RadioSettings&) const = default;
};

// The names kept in the settings file and shown in the dialog: "CAT", "RTS", "DTR", "none".
std::string_view transmitSwitchName(TransmitSwitch how);
std::optional<TransmitSwitch> transmitSwitchNamed(std::string_view name);

// The rates a serial radio may be set to, lowest first.
const std::vector<int>& serialRates();

// What the port and the radio's serial side look like, for the configuration below.
struct PortFacts {
    bool serial = false;            // a serial device
    bool hardwareHandshake = false; // the model flow-controls with RTS/CTS
    bool network = false;           // host:port of a daemon, which has its own configuration
    bool modemLines = true;         // the port has RTS and DTR (a pty or a bridge has not)
};

// Hamlib configuration names and values for a radio at `location`, in the order to set them.
// A serial port has both RTS and DTR held low ("OFF") from the open on, except the line chosen
// for transmit (Hamlib keeps that one low until transmit) and RTS where the model uses it for
// flow control (Hamlib refuses to open with it set). A radio of no port (Hamlib's dummy) is
// told its transmit switch too: without one it cannot report it. A port without modem lines
// gets no line states: nothing can key a radio by them, and Hamlib refuses to open with them.
std::vector<std::pair<std::string, std::string>>
hamlibConfiguration(std::string_view location, const RadioSettings& settings, PortFacts port);

// Practice text as a radio's keyer takes it: ASCII letters upper case, line breaks as blanks,
// characters it has no sign for ("*", umlauts, controls) left out.
std::string radioMorseText(std::u16string_view text);

} // namespace transceiver
