/*
 * Translates the chosen way of switching transmit into the modem lines to hold low and the one
 * line, if any, that keys.
 */
#include "transceiver/SerialLines.h"

namespace transceiver {

SerialLines serialLines(TransmitSwitch how, bool hardwareHandshake) {
    const unsigned low = hardwareHandshake ? kDtr : kRts | kDtr;
    switch (how) {
    case TransmitSwitch::Rts:
        return {low, kRts};
    case TransmitSwitch::Dtr:
        return {low, kDtr};
    case TransmitSwitch::Cat:
    case TransmitSwitch::None:
        break;
    }
    return {low, kNoLine};
}

} // namespace transceiver
