/*
 * Turns a RadioSettings value and the facts of its port into the name and value pairs that
 * configure Hamlib. The transmit switch is translated twice: one table serves the program's own
 * names in both directions, a separate function gives Hamlib's words. The pairs start with the
 * path, and the function returns early once the port has no use for the rest. Practice text is
 * filtered here too, character by character.
 */
#include "transceiver/RadioSettings.h"

#include <array>

namespace transceiver {
namespace {

// Names are matched exactly: "cat" finds no switch.
constexpr std::array<std::pair<TransmitSwitch, std::string_view>, 4> kSwitchNames{{
    {TransmitSwitch::Cat, "CAT"},
    {TransmitSwitch::Rts, "RTS"},
    {TransmitSwitch::Dtr, "DTR"},
    {TransmitSwitch::None, "none"},
}};

std::string_view hamlibPttType(TransmitSwitch how) {
    switch (how) {
    case TransmitSwitch::Cat:
        return "RIG";
    case TransmitSwitch::Rts:
        return "RTS";
    case TransmitSwitch::Dtr:
        return "DTR";
    case TransmitSwitch::None:
        break;
    }
    return "None";
}

} // namespace

std::string_view transmitSwitchName(TransmitSwitch how) {
    for (const auto& [value, name] : kSwitchNames)
        if (value == how)
            return name;
    return "CAT";
}

std::optional<TransmitSwitch> transmitSwitchNamed(std::string_view name) {
    for (const auto& [value, known] : kSwitchNames)
        if (known == name)
            return value;
    return std::nullopt;
}

const std::vector<int>& serialRates() {
    static const std::vector<int> rates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return rates;
}

std::vector<std::pair<std::string, std::string>>
hamlibConfiguration(std::string_view location, const RadioSettings& settings, PortFacts port) {
    std::vector<std::pair<std::string, std::string>> conf{{"rig_pathname", std::string(location)}};
    if (port.network)
        return conf;
    // Rate 0 adds no speed at all, so the model's default stands.
    if (port.serial && settings.serialRate > 0)
        conf.emplace_back("serial_speed", std::to_string(settings.serialRate));
    conf.emplace_back("ptt_type", std::string(hamlibPttType(settings.transmit)));
    if (!port.serial || !port.modemLines)
        return conf;
    // With both lines present, CAT gives rts_state and dtr_state OFF, RTS gives only dtr_state,
    // and CAT with hardware handshake again only dtr_state.
    if (settings.transmit != TransmitSwitch::Rts && !port.hardwareHandshake)
        conf.emplace_back("rts_state", "OFF");
    if (settings.transmit != TransmitSwitch::Dtr)
        conf.emplace_back("dtr_state", "OFF");
    return conf;
}

std::string radioMorseText(std::u16string_view text) {
    std::string morse;
    morse.reserve(text.size());
    for (char16_t c : text) {
        // Lower case is tested before the printable range, which would pass it unchanged: 'q'
        // becomes 0x71 - 0x61 + 0x41 = 0x51, 'Q'. CR LF gives two blanks.
        if (c == u'\r' || c == u'\n' || c == u'\t')
            morse.push_back(' ');
        else if (c >= u'a' && c <= u'z')
            morse.push_back(static_cast<char>(c - u'a' + u'A'));
        else if (c > u' ' && c < 0x7f && c != u'*')
            morse.push_back(static_cast<char>(c));
        else if (c == u' ')
            morse.push_back(' ');
    }
    return morse;
}

} // namespace transceiver
