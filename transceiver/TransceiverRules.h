// The transceiver link's rules on plain values: command bytes, reply splitting, the time stamp,
// the port list and the serial error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transceiver {

// The port the serial link opens when no other is chosen.
inline constexpr std::u16string_view kDefaultPort = u"COM10";

// The bytes of a command on the wire: the low 8 bits of each UTF-16 code unit, nothing appended.
std::string commandBytes(std::u16string_view command);

// The longest reply kept waiting for its ";": a line that never ends must not grow for ever.
inline constexpr std::size_t kMaxPendingReply = 64 * 1024;

// Appends `received` to `pending` and moves every complete reply (up to and including its ";")
// out of it, in order; text after the last ";" stays pending. Text that grows beyond
// `maxPending` without a ";" is taken as a reply of its own, `maxPending` characters long, and
// the reply starts afresh. Linear in the size of `received`: `pending` never holds a ";", so
// only the new text is searched.
std::vector<std::u16string> takeReplies(std::u16string& pending, std::u16string_view received,
                                        std::size_t maxPending = kMaxPendingReply);

// A reply as the window shows it: whole up to `maxShown` characters, else its start and how long
// it was (the log file has it whole).
std::u16string replyForWindow(std::u16string_view reply, std::size_t maxShown);

// The reply log file: in the program's folder of the user's state directory, $XDG_STATE_HOME
// when it is an absolute path, else ~/.local/state.
std::string replyLogLocation(std::string_view xdgStateHome, std::string_view home);

// A locale's long time format without its time zone field, as a clock on the desk shows it.
std::u16string withoutTimeZone(std::u16string_view timeFormat);

// Date and time, the time and its blank left out exactly at midnight.
std::u16string timeStamp(std::u16string_view date, std::u16string_view time, bool atMidnight);

// Port names in text order (code unit by code unit, so "COM10" before "COM2").
std::vector<std::u16string> sortedPortNames(std::vector<std::u16string> names);
// Where the default port stands in `names`, if it is there.
std::optional<std::size_t> defaultPortIndex(const std::vector<std::u16string>& names);

// The device a port field names: blanks around it ignored, empty means the default port, a bare
// name lives in /dev, a path is used as it stands.
std::u16string portLocation(std::u16string_view fieldText);

// The system error number whose description is `description`, or 0 when none has it.
int errorNumberFromDescription(std::string_view description);

// "What failed (Error: N)".
std::string serialErrorText(std::string_view what, int errorNumber);

// The error's first line as above and a second one that names the device and says in words what
// went wrong: "Unable to open com port (Error: 2)\n/dev/COM10: No such file or directory".
std::string serialErrorText(std::string_view what, int errorNumber, std::string_view device,
                            std::string_view words);

// What a port held by another program says instead of the bare system error.
inline constexpr std::string_view kPortInUse = "in use by another program";

// The system's own words for an error number; a port that is busy is in use by another program.
std::string systemErrorWords(int errorNumber);

} // namespace transceiver

namespace transceiver {

// When the radio goes back to receive after a send: once the keyer has been idle for the hang
// time, so that a quick second send keeps the radio in transmit. Times in milliseconds on any
// steady clock.
class BackToReceive {
public:
    static constexpr long long kHangMs = 500;

    // A send began with the switch to transmit: the switch back waits for its end. A send that
    // begins during the hang time starts the wait afresh.
    void sendStarted() {
        pending_ = true;
        idleSinceMs_.reset();
    }
    // The switch back is no longer wanted (it went out some other way, or the port closed).
    void cancel() {
        pending_ = false;
        idleSinceMs_.reset();
    }
    bool pending() const { return pending_; }

    // One look at the keyer: true when the switch back is due now (and no longer pending).
    bool due(bool keyerBusy, long long nowMs) {
        if (!pending_)
            return false;
        if (keyerBusy) {
            idleSinceMs_.reset();
            return false;
        }
        if (!idleSinceMs_)
            idleSinceMs_ = nowMs;
        if (nowMs - *idleSinceMs_ < kHangMs)
            return false;
        cancel();
        return true;
    }

private:
    bool pending_ = false;
    std::optional<long long> idleSinceMs_;
};

} // namespace transceiver
