#pragma once

#include "keyer/KeyingEngine.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace brenoxex {

inline constexpr int kSampleRate = 48000;

// Told when each symbol's sound begins, for benchmarks and tests that time the keying. Called on
// the engine's threads with its lock held: must return at once and call nothing of the keyer.
class KeyingProbe {
public:
    using Clock = std::chrono::steady_clock;
    // `symbol`'s first sample is rendered; it reaches the ear (or, silently, its time comes) at
    // `heardAt`, by the stream's timing information or the silent clock.
    virtual void symbolStarts(std::uint8_t symbol, Clock::time_point heardAt) = 0;

protected:
    ~KeyingProbe() = default;
};

struct SoundEngineOptions {
    // Try the sound server (PulseAudio, or PipeWire's PulseAudio service). Tests turn it off to
    // key silently whatever the machine has.
    bool trySoundServer = true;
    // Told of every symbol's start while this engine runs; must outlive stop().
    KeyingProbe* probe = nullptr;
};

// What the engine has seen of its sound stream, for benchmarks.
struct SoundStats {
    bool audible = false;        // keying through the stream now
    double latencyMs = 0;        // from a sample written to it being heard, last measured
    std::uint64_t underruns = 0; // times the server ran dry
    std::uint64_t framesWritten = 0;
    // The sidetone's own stream, once the learner's key has been used.
    bool sidetoneAudible = false;
    double sidetoneLatencyMs = 0;
    std::uint64_t sidetoneUnderruns = 0;
    std::uint64_t sidetoneFramesWritten = 0;
};

// Keys Morse with our own renderer (see Renderer.h) at the exchange's settings, taken up at each
// character.
//
// Sound goes through one PulseAudio playback stream (48 kHz mono float) that lives as long as
// the engine, connected on the engine's own thread through libpulse's threaded main loop, so a
// server that never answers cannot hold anyone up. Until the stream is ready, and for good when
// no server answers, the same timeline is paced silently by the monotonic clock with absolute
// deadlines; once the stream is ready, the sound takes over from the next character.
//
// The stream keeps about 110 ms queued, so that neither a busy machine nor a late server runs it
// dry, and its thread asks for real-time scheduling where that is allowed. A put into an idle
// keyer replaces the queued silence from just past the server's read position instead of waiting
// behind it, so the depth adds nothing to the time from a put to its sound.
//
// Which symbol sounds when is the SymbolScheduler's (see SymbolScheduler.h): this engine tells
// it which sample is heard, by the stream's playback position or the silent clock. Band noise
// and interference sound from being switched on until switched off, keyed or not; a put into
// an idle keyer renders the queued band anew, cross-faded over 5 ms before the first edge.
//
// The learner's key (keyLines) has a path of its own, since a sidetone must follow the key within
// a few milliseconds where the practice keying can afford its deep queue: its changes pass
// without a lock to the key's thread, and its sidetone goes to the server through a second
// stream on the same connection that keeps only a few milliseconds queued, opened when the key
// is first used. While that stream plays, its requests pace the key; until then, and for good
// when no server answers, the key's thread paces it by the monotonic clock. Either way the key's
// changes fall on the sample at which they happened, and the paddle keyer's elements and the
// decoder run on that sample clock.
class SoundEngine final : public KeyingEngine {
public:
    explicit SoundEngine(SoundEngineOptions options = {});
    ~SoundEngine() override;
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    // Returns within 50 ms: 1 when the stream is ready by then, 0 when keying starts silently
    // (no server, or one that has not answered yet), -1 when no keying thread could be started.
    int start(KeyingFeed& feed) override;
    void wake() override;
    void settingsChanged() override;
    void stop() override;
    bool keying() const override;
    bool stopKeying(KeyingFeed& feed) override;
    bool keyLines(int lines) override;
    int setOutputDevice(const std::string& sink) override;

    SoundStats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace brenoxex
