/*
 * Turns raw key input into a two-bit line mask. Serial readings go through linesFromModem and then
 * Debounce, MIDI notes through the kKeyNotes table and HeldNotes, and swapped can exchange the two
 * bits of either result. Times and readings come in as arguments, so nothing here touches a device
 * or a clock. The stateful calls return nullopt while the mask they last gave still stands.
 */
#include "keyinput/KeyRules.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace keyinput {

namespace {

struct KeyNote {
    int note;
    int line;
};
// A note's position here is also its bit in HeldNotes::held_, so the table has room for at most 32
// entries.
constexpr std::array<KeyNote, 5> kKeyNotes{
    {{0, kDitLine}, {1, kDitLine}, {2, kDahLine}, {20, kDitLine}, {21, kDahLine}}};

int indexOfNote(int note) {
    const auto found = std::find_if(kKeyNotes.begin(), kKeyNotes.end(),
                                    [&](const KeyNote& known) { return known.note == note; });
    return found == kKeyNotes.end() ? -1 : int(std::distance(kKeyNotes.begin(), found));
}

} // namespace

int swapped(int lines, bool swap) {
    if (!swap)
        return lines;
    return ((lines & kDitLine) ? kDahLine : 0) | ((lines & kDahLine) ? kDitLine : 0);
}

int linesFromModem(unsigned modemLines) {
    return ((modemLines & TIOCM_CTS) ? kDitLine : 0) | ((modemLines & TIOCM_DSR) ? kDahLine : 0);
}

std::optional<int> Debounce::read(int raw, bool moved, Clock now) {
    // A move restarts the hold even when the reading is the same: with a 5 ms hold, a press at 0
    // that moves again at 4 counts at 9, not at 5.
    if (moved || raw != candidate_) {
        candidate_ = raw;
        since_ = now;
    }
    if (candidate_ == stable_ || now - since_ < hold_)
        return std::nullopt;
    stable_ = candidate_;
    return stable_;
}

std::optional<Debounce::Clock> Debounce::readAgainAt() const {
    if (candidate_ == stable_)
        return std::nullopt;
    return since_ + hold_;
}

int lineOfNote(int note) {
    const int index = indexOfNote(note);
    return index < 0 ? 0 : kKeyNotes[size_t(index)].line;
}

std::optional<int> HeldNotes::apply(MidiEvent event, int note, int velocity) {
    const int index = indexOfNote(note);
    if (index < 0)
        return std::nullopt;
    const int before = lines();
    // With notes 0 and 1 both held, releasing 0 clears only its own bit: the dit line stays closed
    // and nullopt is returned.
    const uint32_t bit = 1u << index;
    if (event == MidiEvent::NoteOn && velocity > 0)
        held_ |= bit;
    else
        held_ &= ~bit;
    const int after = lines();
    return after == before ? std::nullopt : std::optional<int>(after);
}

int HeldNotes::lines() const {
    int lines = 0;
    for (size_t i = 0; i < kKeyNotes.size(); ++i)
        if (held_ & (1u << i))
            lines |= kKeyNotes[i].line;
    return lines;
}

} // namespace keyinput
