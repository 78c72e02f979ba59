#pragma once

#include "keyer/KeyingEngine.h"
#include "keyer/Renderer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <span>

namespace brenoxex {

// Which symbol sounds when, on the renderer's sample clock, whatever carries the samples to the
// ear. A symbol leaves the feed's transmit buffer when its first sample is rendered, so the buffer
// holds exactly what has not begun to sound; it is reported to the feed once the sample at which
// it has been heard to its end is heard: its last mark's end, a space's first sample, a line
// break's place. Unknown codes are skipped in their turn and never reported.
//
// Not thread-safe: its owner guards it, except takeHunger().
class SymbolScheduler {
public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    // Told of each symbol taken, with the sample where its sound begins.
    using StartHook = std::function<void(std::uint8_t symbol, std::uint64_t firstSample)>;

    SymbolScheduler(int sampleRate, KeyingFeed& feed, StartHook onStart = {});

    std::uint64_t rendered() const { return renderer_.renderedSamples(); }
    // Just past the last sample of the timeline: past it, nothing is keyed.
    std::uint64_t timelineEnd() const { return renderer_.endSample(); }
    // A symbol is due at the rendered position (the keyer is at a character boundary, or idle).
    bool dueNow() const;

    // Takes what is due at the rendered position; returns where the next symbol will be due, or
    // kNever when the transmit buffer was found empty.
    std::uint64_t takeDue();
    // Nothing is taken before `sample`: a stream that replaces queued band noise cross-fades the
    // noise before a signal may begin.
    void holdUntil(std::uint64_t sample) { heldUntil_ = sample; }
    // Takes what is due, then renders up to the next symbol's first sample or out.size(),
    // whichever comes first; returns how many samples it rendered.
    std::size_t renderUntilDue(std::span<float> out);
    // Renders all of `out`, taking each symbol as its first sample comes.
    void render(std::span<float> out);

    // The sample being heard now: reports every symbol heard to its end by then.
    void reportHeard(std::uint64_t heardNow);
    std::uint64_t heard() const { return heard_; }
    // The next sample at which something is to be reported, or kNever.
    std::uint64_t nextReport() const;
    // A symbol taken has not been heard to its end, or a stopped mark still sounds.
    bool keying() const;

    // Empties the transmit buffer and ends the sounding symbol at its next element boundary; it
    // is reported only if that boundary is its own end. True if anything was waiting or sounding.
    bool stop();
    // Takes back the silence rendered from `sample` on (see MorseRenderer::rewindTo); what was
    // to be reported in it is reported where it begins again. False, and nothing changed, when a
    // mark sounds there.
    bool rewindTo(std::uint64_t sample);

    // True once after the transmit buffer was found empty: the next put must wake the owner.
    bool takeHunger() { return hungry_.exchange(false); }

private:
    struct InFlight {
        std::uint8_t symbol;
        std::uint64_t reportAt; // the renderer's sample at which it has been heard
    };
    void take(std::uint8_t symbol, const KeyerSettings& settings);

    KeyingFeed& feed_;
    StartHook onStart_;
    MorseRenderer renderer_;
    std::deque<InFlight> inFlight_; // taken, not yet heard to the end, in keying order
    std::uint64_t heard_ = 0;       // the renderer's sample heard last time we looked
    std::uint64_t quietFrom_ = 0;   // a stopped symbol's last mark sounds until here
    std::uint64_t heldUntil_ = 0;
    std::atomic<bool> hungry_{false};
};

} // namespace brenoxex
