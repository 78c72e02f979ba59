/*
 * Turns command text into wire bytes and received text into whole replies, and builds the strings
 * shown, logged or raised around them. The functions keep no state of their own: what must survive
 * between two reads sits in the caller's pending buffer, which takeReplies updates in place. For
 * errors, a number is recovered from a description, turned into words and joined with the device
 * into the final text.
 */
#include "transceiver/TransceiverRules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace transceiver {

// Higher bits are dropped silently: U+20AC goes out as the single byte 0xAC.
std::string commandBytes(std::u16string_view command) {
    std::string bytes;
    bytes.reserve(command.size());
    for (char16_t unit : command)
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

namespace {

// Appends `text` to `pending`, taking out a reply of `maxPending` characters each time it would
// grow beyond that.
void appendBounded(std::u16string& pending, std::u16string_view text, std::size_t maxPending,
                   std::vector<std::u16string>& replies) {
    // With a limit of 4, pending "ab" and text "cdefgh", one pass emits "abcd" and "efgh" stays
    // pending, since exactly the limit still fits.
    while (pending.size() + text.size() > maxPending) {
        // The min keeps the unsigned subtraction from wrapping when the caller's buffer is already
        // over the limit; room is then 0 and the buffer leaves whole.
        const std::size_t room = maxPending - std::min(pending.size(), maxPending);
        pending.append(text.substr(0, room));
        text.remove_prefix(room);
        replies.push_back(std::move(pending));
        pending.clear();
    }
    pending.append(text);
}

} // namespace

std::vector<std::u16string> takeReplies(std::u16string& pending, std::u16string_view received,
                                        std::size_t maxPending) {
    // A limit of 0 would leave no room in any pass, and appendBounded would loop for ever.
    maxPending = std::max<std::size_t>(maxPending, 1);
    std::vector<std::u16string> replies;
    std::size_t start = 0;
    for (std::size_t end = received.find(u';'); end != std::u16string_view::npos;
         end = received.find(u';', start)) {
        // The ";" itself never starts a reply of its own: the cut comes before it.
        appendBounded(pending, received.substr(start, end - start), maxPending, replies);
        // Added after the bounding, so a terminated reply can be one character longer than
        // maxPending.
        pending.push_back(u';');
        replies.push_back(std::move(pending));
        pending.clear();
        start = end + 1;
    }
    appendBounded(pending, received.substr(start), maxPending, replies);
    return replies;
}

std::u16string replyForWindow(std::u16string_view reply, std::size_t maxShown) {
    if (reply.size() <= maxShown)
        return std::u16string(reply);
    // The limit covers only the reply's own text; the note comes on top. Ten characters with a
    // limit of 4 give the first four, then " … (10 characters, whole in the log file)".
    std::u16string shown(reply.substr(0, maxShown));
    shown += u" \u2026 (";
    for (char digit : std::to_string(reply.size()))
        shown.push_back(static_cast<char16_t>(digit));
    shown += u" characters, whole in the log file)";
    return shown;
}

std::string replyLogLocation(std::string_view xdgStateHome, std::string_view home) {
    // An empty or relative value fails this test and falls back to the home directory.
    const std::string stateHome = xdgStateHome.starts_with('/')
                                      ? std::string(xdgStateHome)
                                      : std::string(home) + "/.local/state";
    return stateHome + "/marlek-control/transceiver.log";
}

std::u16string withoutTimeZone(std::u16string_view timeFormat) {
    std::u16string kept;
    bool quoted = false;
    for (char16_t unit : timeFormat) {
        if (unit == u'\'')
            quoted = !quoted;
        // A "t" inside quotes is literal text and stays. Otherwise the blanks before it go too, so
        // "HH:mm:ss t" becomes "HH:mm:ss".
        if (unit == u't' && !quoted) {
            while (!kept.empty() && kept.back() == u' ')
                kept.pop_back();
            continue;
        }
        kept.push_back(unit);
    }
    // A zone at the front leaves its following blank behind: "t HH:mm" is " HH:mm" until this
    // trim.
    const auto first = kept.find_first_not_of(u' ');
    return first == std::u16string::npos ? std::u16string() : kept.substr(first);
}

std::u16string timeStamp(std::u16string_view date, std::u16string_view time, bool atMidnight) {
    std::u16string stamp(date);
    if (!atMidnight) {
        stamp.push_back(u' ');
        stamp.append(time);
    }
    return stamp;
}

std::vector<std::u16string> sortedPortNames(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::size_t> defaultPortIndex(const std::vector<std::u16string>& names) {
    const auto found = std::find(names.begin(), names.end(), kDefaultPort);
    if (found == names.end())
        return std::nullopt;
    // The index holds only for the order of the list passed in, so sort before asking.
    return static_cast<std::size_t>(found - names.begin());
}

std::u16string portLocation(std::u16string_view fieldText) {
    const auto first = fieldText.find_first_not_of(u" \t");
    const std::u16string_view name =
        first == std::u16string_view::npos
            ? kDefaultPort
            : fieldText.substr(first, fieldText.find_last_not_of(u" \t") + 1 - first);
    if (name.starts_with(u'/'))
        return std::u16string(name);
    return u"/dev/" + std::u16string(name);
}

int errorNumberFromDescription(std::string_view description) {
    // The serial library reports a system error by its description only.
    constexpr int kHighestErrorNumber = 200;
    // Compares against strerror's text, so the description must come from the same message
    // language. The lowest matching number wins, and 0 lets the caller choose a fallback.
    for (int number = 1; number <= kHighestErrorNumber; ++number)
        if (description == std::strerror(number))
            return number;
    return 0;
}

std::string serialErrorText(std::string_view what, int errorNumber) {
    return std::string(what) + " (Error: " + std::to_string(errorNumber) + ")";
}

std::string serialErrorText(std::string_view what, int errorNumber, std::string_view device,
                            std::string_view words) {
    return serialErrorText(what, errorNumber) + "\n" + std::string(device) + ": " +
           std::string(words);
}

std::string systemErrorWords(int errorNumber) {
    if (errorNumber == EBUSY)
        return std::string(kPortInUse);
    return std::strerror(errorNumber);
}

} // namespace transceiver
