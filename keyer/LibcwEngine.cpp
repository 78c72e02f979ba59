#include "keyer/LibcwEngine.h"

#include "keyer/MorseTable.h"

#include <libcw.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace brenoxex {
namespace {

constexpr int kNotCreated = -2;
using Clock = std::chrono::steady_clock;

// Everything libcw's generator thread can reach. Created with the generator and never destroyed:
// the generator runs until the process ends, so its callbacks must find this alive even while
// static objects are being destroyed at exit.
struct Line {
    // Guards everything below except the atomics. Held while calling libcw to queue tones and
    // while calling the feed; libcw calls the low-water callback with no lock of its own held.
    std::mutex mutex;
    int result = kNotCreated;
    KeyingFeed* feed = nullptr; // null while no engine is attached: callbacks do nothing
    bool running = false;       // cw_generator_start has returned successfully
    bool busy = false;          // the tones of `current` are in libcw's queue
    std::uint8_t current = 0;
    // Set before each look into the transmit buffer, cleared once a symbol is queued: wake()
    // needs the lock only when it is set.
    std::atomic<bool> idle{false};

    // The silent backend's timeline. libcw sleeps through each tone in turn and every sleep
    // overshoots a little, more under load; so the gap after each character queued is shortened
    // (or lengthened) by how late that character will start against the ideal timeline, which
    // keeps the long-run speed exact. With a sound server the sound card's clock keeps time.
    bool timeline = false;             // a character has been queued and its gap not yet ended
    Clock::time_point nextIdealStart;  // when the next character should start
    Clock::duration gapQueued{};       // the gap after `current`, as queued
    Clock::time_point nextActualStart; // once that gap has started: when it ends

    // Starts the generator (libcw sleeps 100 ms in that); joined by the first stop().
    std::thread starter;

    // Separate from `mutex`, which is held around libcw calls: the keying callback only needs
    // this one, so it can never wait for a lock held by someone waiting for libcw.
    std::mutex listenerMutex;
    KeyListener* listener = nullptr;
};

Line& line() {
    static Line* const instance = new Line; // never destroyed, see above
    return *instance;
}

// Queues the tones of one symbol. Lock held.
void queue(Line& l, const morse::Tones& tones) {
    using std::chrono::microseconds;
    const morse::Tone& last = tones.tone[tones.count - 1]; // the gap after the last mark
    Clock::duration gap = microseconds(last.micros);
    if (l.result == 0) {
        const Clock::time_point now = Clock::now();
        // Still inside the gap of the character before: this one continues its timeline.
        const bool continues = l.timeline && now < l.nextActualStart;
        const Clock::time_point idealStart = continues ? l.nextIdealStart : now;
        const Clock::duration late =
            continues ? l.nextActualStart - l.nextIdealStart : Clock::duration::zero();
        Clock::duration marks{};
        for (std::size_t i = 0; i + 1 < tones.count; ++i)
            marks += microseconds(tones.tone[i].micros);
        l.nextIdealStart = idealStart + marks + gap;
        gap = std::clamp<Clock::duration>(gap - late, gap / 4, gap * 2);
        l.timeline = true;
        l.nextActualStart = Clock::time_point::max(); // not known before the gap starts
    }
    l.gapQueued = gap;
    for (std::size_t i = 0; i + 1 < tones.count; ++i)
        cw_queue_tone(tones.tone[i].micros, tones.tone[i].hz);
    cw_queue_tone(static_cast<int>(std::chrono::duration_cast<microseconds>(gap).count()), last.hz);
}

// Takes symbols out of the transmit buffer until one has tones, which it queues; line breaks
// are passed on at once, unknown codes dropped. Lock held.
void pump(Line& l) {
    if (!l.running || !l.feed) {
        l.idle.store(false);
        return;
    }
    while (!l.busy) {
        // Before the look: a put that the look misses then sees `idle` and comes in itself.
        l.idle.store(true);
        const int next = l.feed->nextSymbolToKey();
        if (next < 0)
            return;
        const auto symbol = static_cast<std::uint8_t>(next);
        const morse::Tones tones = morse::tonesOf(symbol);
        if (tones.empty()) {
            if (morse::kindOf(symbol) == morse::Kind::LineBreak)
                l.feed->symbolKeyed(symbol);
            continue;
        }
        queue(l, tones);
        l.busy = true;
        l.current = symbol;
    }
    l.idle.store(false);
}

// libcw's thread, when it has taken the last tone out of its queue to play it.
void onQueueEmpty(void*) {
    Line& l = line();
    std::lock_guard lock(l.mutex);
    // While a symbol is being queued, libcw may take its first tone before the rest arrive: that
    // drained the queue too, but the symbol is not done. Its real end comes with another call.
    if (cw_get_tone_queue_length() > 0)
        return;
    if (l.busy) {
        l.busy = false;
        l.nextActualStart = Clock::now() + l.gapQueued;
        if (l.feed)
            l.feed->symbolKeyed(l.current);
    }
    pump(l);
}

void onKeying(void*, int keyState) {
    Line& l = line();
    std::lock_guard lock(l.listenerMutex);
    if (l.listener)
        l.listener->keyChanged(keyState != 0);
}

// Lock held. Fast: creating a generator is a few milliseconds; starting it sleeps 100 ms inside
// libcw, so that happens on a helper thread.
void createGenerator(Line& l, bool trySoundServer) {
    if (trySoundServer && cw_generator_new(CW_AUDIO_PA, nullptr))
        l.result = 1;
    else if (cw_generator_new(CW_AUDIO_NULL, nullptr))
        l.result = 0;
    else {
        l.result = -1;
        return;
    }
    cw_set_send_speed(morse::kWordsPerMinute);
    cw_set_frequency(morse::kToneHz);
    cw_register_tone_queue_low_callback(onQueueEmpty, nullptr, 0);
    cw_register_keying_callback(onKeying, nullptr);
    l.starter = std::thread([] {
        const bool started = cw_generator_start() == CW_SUCCESS;
        Line& started_line = line();
        std::lock_guard lock(started_line.mutex);
        started_line.running = started;
        pump(started_line);
    });
}

} // namespace

int LibcwEngine::start(KeyingFeed& feed) {
    Line& l = line();
    {
        std::lock_guard lock(l.listenerMutex);
        l.listener = options_.listener;
    }
    std::lock_guard lock(l.mutex);
    if (l.result == kNotCreated)
        createGenerator(l, options_.trySoundServer);
    l.feed = &feed;
    l.busy = false;
    attached_ = true;
    pump(l);
    return l.result;
}

void LibcwEngine::wake() {
    Line& l = line();
    if (!l.idle.load(std::memory_order_relaxed))
        return; // a symbol is sounding: the end of it takes the next one
    std::lock_guard lock(l.mutex);
    pump(l);
}

void LibcwEngine::stop() {
    if (!attached_)
        return;
    attached_ = false;
    Line& l = line();
    std::thread starter;
    {
        std::lock_guard lock(l.mutex);
        l.feed = nullptr;
        l.busy = false;
        l.timeline = false;
        l.idle.store(false);
        starter = std::move(l.starter);
    }
    // So that no thread of ours is still on its way out while the process ends.
    if (starter.joinable())
        starter.join();
    std::lock_guard lock(l.listenerMutex);
    l.listener = nullptr;
}

std::unique_ptr<KeyingEngine> makeDefaultEngine() { return std::make_unique<LibcwEngine>(); }

} // namespace brenoxex
