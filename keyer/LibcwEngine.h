#pragma once

#include "keyer/KeyingEngine.h"

namespace brenoxex {

// Hears the key go down (a tone starts) and up (a silence starts), on libcw's generator thread.
// For benchmarks and tests that time the keying.
class KeyListener {
public:
    virtual void keyChanged(bool down) = 0;

protected:
    ~KeyListener() = default;
};

struct LibcwOptions {
    // Try the sound server (PulseAudio, or PipeWire's PulseAudio service) before the silent
    // backend. Tests turn it off to key silently whatever the machine has.
    bool trySoundServer = true;
    // Told of every key change while this engine runs; must outlive stop().
    KeyListener* listener = nullptr;
};

// Keys Morse with libcw (20 WPM, 700 Hz, PARIS timing; see MorseTable.h).
//
// The process has one libcw generator: the first start() creates it (sound server, else the
// silent null backend with the same timing) and it lives until the process ends. Later engines
// reuse it, so the first start() decides the backend. start() returns at once; the generator
// itself starts on a helper thread (libcw sleeps 100 ms in it; the first stop() waits for it),
// and symbols put meanwhile wait in the transmit buffer.
//
// One symbol at a time leaves the transmit buffer: the next one is taken when the generator's
// tone queue runs empty, which is when the last tone of the symbol before it, the gap after its
// last mark, begins. That symbol is then reported keyed. The transmit buffer therefore holds
// exactly what has not begun to sound.
//
// stop() detaches the exchange without stopping the generator (libcw's stop and close sleep a
// second and more): the tones already queued, at most one character, finish silently unheard
// of, and at process exit the kernel closes the connection to the sound server, which drops the
// stream. Nothing else must be closed.
class LibcwEngine final : public KeyingEngine {
public:
    explicit LibcwEngine(LibcwOptions options = {}) : options_(options) {}

    // 1: keys through the sound server; 0: keys silently; -1: libcw has no generator at all
    // (then nothing is keyed and symbols stay in the transmit buffer).
    int start(KeyingFeed& feed) override;
    void wake() override;
    void stop() override;

private:
    LibcwOptions options_;
    bool attached_ = false;
};

} // namespace brenoxex
