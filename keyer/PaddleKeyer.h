#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace brenoxex {

// The learner's key as the keyer hears it: bit 0 the dit paddle or the straight key closed,
// bit 1 the dah paddle closed.
inline constexpr int kDitLine = 1;
inline constexpr int kDahLine = 2;

// "key_mode": how the lines become the sounded key.
enum class KeyMode {
    Straight = 0,  // the dit line is the key: down while it is closed
    IambicA = 1,   // dot and dash memory; a released squeeze ends with the element sounding
    IambicB = 2,   // as A, and a squeeze released during an element adds the opposite one
    Ultimatic = 3, // a squeeze repeats the paddle pressed last
};

// One change of the sounded key, on the keyer's sample clock.
struct KeyEdge {
    std::uint64_t sample = 0;
    bool down = false;
    friend bool operator==(const KeyEdge&, const KeyEdge&) = default;
};

// Turns the key's lines, as they change on the sample clock, into the sounded key: the straight
// key as it is, the paddles through an iambic or ultimatic keyer whose elements are exact to the
// sample at the keyer's speed (dot 1 unit, dash 3, a space of 1 unit after each, unit = 1.2 s /
// wpm). Toolkit-free and not thread-safe: the keyer's thread owns it.
class PaddleKeyer {
public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    PaddleKeyer(int sampleRate, KeyMode mode, double wpm);

    // Taken up at the next element: at once while nothing sounds, after the element sounding and
    // its space, or, from a straight key held down, as it is let go (a paddle then held keys from
    // its next change).
    void setMode(KeyMode mode);
    void setWpm(double wpm);
    KeyMode mode() const;

    // The lines are `lines` from sample `at` on. `at` never goes back; a change dated before
    // what edgesUntil has already covered counts from there (the past is not rewritten).
    void setLines(int lines, std::uint64_t at);
    // The sounded key's edges before sample `until` (exclusive) that follow from the lines set so
    // far, in order, each once; `until` never goes back.
    std::vector<KeyEdge> edgesUntil(std::uint64_t until);
    // The sample of the next edge that will come without any change of the lines, or kNever.
    std::uint64_t nextEdge() const;
    // The sounded key is down (after every edge returned so far).
    bool down() const;
    // Forgets everything in progress and memories; the key is up from `at`. Paddles still held
    // key again from their next change.
    void reset(std::uint64_t at);

    // One unit at the current speed, in samples.
    std::uint64_t unitSamples() const;

private:
    enum class Phase { Idle, Mark, Space };
    enum class Element { None, Dit, Dah };
    struct LineChange {
        std::uint64_t at;
        int lines;
    };
    // Everything that decides the sounded key, apart from the lines still to come: nextEdge runs
    // a copy of it ahead.
    struct Machine {
        KeyMode active = KeyMode::Straight; // the mode keying now; `mode_` is taken up when idle
        Phase phase = Phase::Idle;
        Element element = Element::None; // sounding or just sounded; None once idle
        std::uint64_t phaseEnd = kNever; // end of the mark or of the space after it
        std::uint64_t unit = 1;          // of the element sounding
        int lines = 0;
        int lastPressed = 0; // the paddle closed last (ultimatic)
        bool ditMemory = false;
        bool dahMemory = false;
        bool down = false;
        std::uint64_t idleEventAt = kNever; // idle: a reset lets go of the key sounding
    };
    // Runs `machine` through its own events and the changes in `pending_` from index `next` that
    // come before `until`; each edge goes to `emit`, which may lower `until` to stop early.
    template <typename Emit>
    void run(Machine& machine, std::size_t& next, const std::uint64_t& until, Emit&& emit) const;
    template <typename Emit>
    void changeLines(Machine& machine, int lines, std::uint64_t at, Emit&& emit) const;
    template <typename Emit> void decide(Machine& machine, std::uint64_t at, Emit&& emit) const;
    template <typename Emit> void endPhase(Machine& machine, Emit&& emit) const;

    int sampleRate_;
    KeyMode mode_;
    double wpm_;
    Machine machine_;
    std::deque<LineChange> pending_; // set, not yet run; in order, each at or after covered_
    std::uint64_t covered_ = 0;      // every edge before this sample has been returned
};

} // namespace brenoxex
