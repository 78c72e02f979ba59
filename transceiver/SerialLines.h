// Which modem lines of a radio's serial port are held low and which one keys transmit, free of
// the toolkit. Linux raises RTS and DTR whenever a serial port opens; a radio (or an interface)
// wired to key transmit on either line goes on the air until the program drives it low again.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace transceiver {

// How the radio is switched to transmit: by a command over the control port, by raising RTS or
// DTR of that port, or not at all.
enum class TransmitMethod { Cat, Rts, Dtr, None };

// The modem lines as bits that can be or-ed together.
enum ModemLine : unsigned { kNoLine = 0, kRts = 1u << 0, kDtr = 1u << 1 };

struct SerialLines {
    // Driven low right after the port opens, before any byte goes out.
    unsigned lowAtOpen = kRts | kDtr;
    // Raised for transmit and lowered for receive; kNoLine when transmit is not switched by a
    // line.
    unsigned transmitLine = kNoLine;
};

// Every method holds both lines low at open: a line chosen for transmit starts in receive too.
// With hardware handshake the serial driver itself drives RTS, which cannot be held.
SerialLines serialLines(TransmitMethod method, bool hardwareHandshake = false);

// The same choice as Hamlib's configuration values ("ptt_type", "rts_state", "dtr_state"), in the
// order they are to be set; `hardwareHandshake` when the model's "serial_handshake" is
// "Hardware". Hamlib drives a transmit line low itself when it opens the port and refuses a fixed
// state for that line, or for RTS under hardware handshake, so those get none.
std::vector<std::pair<std::string, std::string>> hamlibLineConf(TransmitMethod method,
                                                                bool hardwareHandshake = false);

} // namespace transceiver
