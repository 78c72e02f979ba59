#pragma once

// The rules of a learner's key, free of the toolkit: which line is which paddle, the paddle swap,
// the contacts' debounce, and what a MIDI key adapter's notes mean.

#include <chrono>
#include <cstdint>
#include <optional>

namespace keyinput {

// The key's lines as the keyer takes them: bit 0 the dit paddle or the straight key, bit 1 the
// dah paddle.
inline constexpr int kDitLine = 1;
inline constexpr int kDahLine = 2;

// The lines with the paddles exchanged when `swap` is set (for a left-handed paddle).
int swapped(int lines, bool swap);

// The key's lines from a serial port's modem lines (TIOCM_* bits): CTS the dit paddle or the
// straight key, DSR the dah paddle, as keys are commonly wired.
int linesFromModem(unsigned modemLines);

// A contact bounces when it closes or opens: a change counts only once it has held for `hold`.
class Debounce {
public:
    using Clock = std::chrono::nanoseconds;
    explicit Debounce(std::chrono::nanoseconds hold) : hold_(hold) {}

    // A reading of the raw lines at `now`. `moved`: the lines changed since the last reading
    // even if they read the same now (a bounce seen by the port's change counters). Returns the
    // lines that count from now on, when they changed.
    std::optional<int> read(int raw, bool moved, Clock now);
    // When a change waits to hold: when to read again.
    std::optional<Clock> readAgainAt() const;
    int lines() const { return stable_; }

private:
    std::chrono::nanoseconds hold_;
    int stable_ = 0;
    int candidate_ = 0;
    Clock since_{};
};

// What current MIDI key adapters send: note 0 the straight key (or the adapter's own keyer),
// notes 1 and 20 the dit paddle, notes 2 and 21 the dah paddle. A note on with velocity 0 is a
// note off.
enum class MidiEvent { NoteOn, NoteOff };

// The key line a note stands for; 0 for a note no key adapter sends.
int lineOfNote(int note);

// The notes held down now, and the lines they make: a line stays closed while any of its notes
// is held (a straight key and a dit paddle share bit 0).
class HeldNotes {
public:
    // Applies an event; returns the lines when they changed.
    std::optional<int> apply(MidiEvent event, int note, int velocity);
    int lines() const;

private:
    uint32_t held_ = 0; // one bit per note of `kKeyNotes`
};

} // namespace keyinput
