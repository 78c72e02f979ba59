// Which modem lines of a radio's serial port are held low and which one keys transmit, free of
// the toolkit. Linux raises RTS and DTR whenever a serial port opens; a radio (or an interface)
// wired to key transmit on either line goes on the air until the program drives it low again.
#pragma once

#include "transceiver/RadioSettings.h"

namespace transceiver {

// The modem lines as bits that can be or-ed together.
enum ModemLine : unsigned { kNoLine = 0, kRts = 1u << 0, kDtr = 1u << 1 };

struct SerialLines {
    // Driven low right after the port opens, before any byte goes out.
    unsigned lowAtOpen = kRts | kDtr;
    // Raised for transmit and lowered for receive; kNoLine when transmit is not switched by a
    // line.
    unsigned transmitLine = kNoLine;
};

// Every way of switching holds both lines low at open: a line chosen for transmit starts in
// receive too. With hardware handshake the serial driver itself drives RTS, which cannot be held.
SerialLines serialLines(TransmitSwitch how, bool hardwareHandshake = false);

} // namespace transceiver
