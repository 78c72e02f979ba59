#include "keyer/SoundEngine.h"

#include "keyer/Conditions.h"
#include "keyer/MorseTable.h"
#include "keyer/Renderer.h"

#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brenoxex {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// How long start() waits for the stream; the caller gets an answer within 50 ms.
constexpr auto kStartWait = std::chrono::milliseconds(40);
// Asked of the server: about this much of our sound queued, topped up as it plays. It grants a
// queue of about 110 ms (the rest goes to its sink). With both cores busy, a server's main thread
// that is not real-time was seen not to run for up to 76 ms, and so never to ask us for more:
// the queue must outlast that. A put into an idle keyer does not wait behind the queue (see
// replaceQueuedSilence), so its depth adds nothing to the time from a put to its sound.
constexpr std::uint32_t kQueuedMs = 200;
constexpr std::uint32_t kRequestMs = 10;
// A put into an idle keyer does not wait behind the queue: the queued silence is replaced from
// this far past the server's read position (time for our write to reach it).
constexpr std::uint32_t kRewriteAheadMs = 15;
// Real-time priority asked for the thread that writes the sound, below a sound server's own.
constexpr int kRealTimePriority = 4;
constexpr pa_usec_t kRetryMs = 2000;
// A flood of line breaks or unknown codes is taken in portions, so that it cannot hold up the
// sound.
constexpr int kMostTakesAtOnce = 4096;
constexpr std::size_t kBlockFrames = 4800;

struct InFlight {
    std::uint8_t symbol;
    std::uint64_t reportAt; // the renderer's sample at which it has been heard
};

Clock::duration samplesToDuration(double samples) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(samples / kSampleRate));
}

std::uint64_t usecToFrames(pa_usec_t usec) {
    return static_cast<std::uint64_t>(static_cast<double>(usec) * kSampleRate / 1e6);
}

// The thread that writes the sound must run when the server asks for it, even with every core
// busy: ask for real-time scheduling where the system allows it (RLIMIT_RTPRIO, or the privilege
// to exceed it). Where it does not, the thread keeps its ordinary scheduling. Children started
// from this thread do not inherit it.
void preferRealTimeScheduling() {
    int priority = kRealTimePriority;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur > 0)
        priority = std::min(priority, static_cast<int>(limit.rlim_cur));
    sched_param param{};
    param.sched_priority = priority;
    sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param); // 0: this thread
}

} // namespace

struct SoundEngine::Impl {
    explicit Impl(SoundEngineOptions options) : options(options) {}

    const SoundEngineOptions options;
    mutable std::mutex mutex; // everything below but the atomics and the libpulse objects
    std::condition_variable changed;
    KeyingFeed* feed = nullptr;
    MorseRenderer renderer{kSampleRate};
    std::deque<InFlight> inFlight; // taken, not yet heard to the end, in keying order
    std::uint64_t heard = 0;       // the renderer's sample heard last time we looked
    std::uint64_t quietFrom = 0;   // a stopped symbol's last mark sounds until here
    std::vector<float> block;
    // Set before each look into an empty transmit buffer: the next put wakes the silent clock.
    std::atomic<bool> hungry{false};
    bool quitting = false;

    enum class Mode { Silent, Stream };
    Mode mode = Mode::Silent;
    bool settled = false; // the stream is ready, or start() need not wait for it any longer
    bool streamReady = false;
    bool streamLost = false;          // it failed while keying through it
    std::uint64_t handoverSample = 0; // where the stream took over from the silent clock
    std::uint64_t handoverFrame = 0;  // the stream's frame that carries that sample
    std::uint64_t framesWritten = 0;
    double latencyMs = 0;
    std::uint64_t underruns = 0;

    // When the renderer's sample `refSample` is heard: the silent clock's start, or for the
    // stream, the start of the block being written.
    Clock::time_point refTime;
    std::uint64_t refSample = 0;
    bool clockRunning = false;

    std::thread thread;
    pa_threaded_mainloop* loop = nullptr; // these three: touched with the main loop's lock
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* retry = nullptr;
    // A put into an idle keyer wakes the main loop thread through this, from any thread.
    int putSignal = -1;
    pa_io_event* putWatch = nullptr;
    bool realTimeAsked = false;
    std::vector<float> streamBlock; // the main loop thread's
    // The stream's frame just after the last sound written to it: the queue holds silence from
    // there on. The main loop thread's.
    std::uint64_t soundEndFrame = 0;
    // Band conditions on the stream's sound: the main loop thread's. The band (noise and
    // interference) sounds while it is switched on or a send is keyed, and fades out after.
    Conditions conditions{kSampleRate,
                          static_cast<std::uint64_t>(Clock::now().time_since_epoch().count())};
    bool bandSounding = false;
    void finishBlock(std::span<float> out, bool keyed, const KeyerSettings& settings);

    void run();
    void connect();
    void closeLoop();
    void openContext();
    void closeContext();
    void retryLater();
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval* when,
                        void* self);
    void settle();
    void keepTimeSilently(std::unique_lock<std::mutex>& lock);
    void advanceSilently(std::uint64_t target);
    void handOver();
    void renderBlock(std::span<float> out);
    std::uint64_t takeDueSymbols();
    void take(std::uint8_t symbol, const KeyerSettings& settings);
    bool dueNow() const;
    void reportHeard(std::uint64_t heard);
    Clock::time_point whenHeard(std::uint64_t sample) const {
        return refTime + samplesToDuration(static_cast<double>(sample - refSample));
    }

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    void openStream();
    void loseStream();
    void writeStream(std::size_t bytes);
    void writeFrames(std::size_t frames, std::uint64_t fromFrame);
    static void onPut(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
                      void* self);
    void replaceQueuedSilence();
    void signalMainLoop();
    std::uint64_t streamHeard() const;
};

// ---------------------------------------------------------------------------------------------
// Taking symbols and reporting them (lock held)

bool SoundEngine::Impl::dueNow() const {
    return renderer.renderedSamples() >= renderer.nextSymbolDue(feed->keyerSettings());
}

// Takes what is due at the renderer's position; returns where the next symbol will be due, or
// kNever when the transmit buffer was found empty.
std::uint64_t SoundEngine::Impl::takeDueSymbols() {
    for (int taken = 0; taken < kMostTakesAtOnce; ++taken) {
        const KeyerSettings settings = feed->keyerSettings();
        const std::uint64_t due = renderer.nextSymbolDue(settings);
        if (renderer.renderedSamples() < due)
            return due;
        hungry.store(true);
        const int next = feed->nextSymbolToKey();
        if (next < 0)
            return kNever;
        hungry.store(false);
        take(static_cast<std::uint8_t>(next), settings);
    }
    return renderer.renderedSamples();
}

void SoundEngine::Impl::take(std::uint8_t symbol, const KeyerSettings& settings) {
    std::uint64_t reportAt = 0;
    if (renderer.append(symbol, settings)) {
        const MorseRenderer::SymbolSamples placed = renderer.lastAppended();
        reportAt = morse::kindOf(symbol) == morse::Kind::WordSpace ? placed.first : placed.soundEnd;
        if (options.probe)
            options.probe->symbolStarts(symbol, whenHeard(placed.first));
    } else if (morse::kindOf(symbol) == morse::Kind::LineBreak) {
        reportAt = renderer.renderedSamples();
    } else {
        return; // nothing was sent
    }
    if (!inFlight.empty())
        reportAt = std::max(reportAt, inFlight.back().reportAt);
    inFlight.push_back({symbol, reportAt});
}

void SoundEngine::Impl::reportHeard(std::uint64_t heardNow) {
    heard = std::max(heard, heardNow);
    while (!inFlight.empty() && inFlight.front().reportAt <= heard) {
        feed->symbolKeyed(inFlight.front().symbol);
        inFlight.pop_front();
    }
}

// Renders the next out.size() samples, taking each symbol as its first sample comes.
void SoundEngine::Impl::renderBlock(std::span<float> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t due = takeDueSymbols();
        const std::uint64_t now = renderer.renderedSamples();
        std::size_t count = out.size() - done;
        if (due > now && due - now < count)
            count = static_cast<std::size_t>(due - now);
        renderer.render(out.subspan(done, count));
        done += count;
    }
}

// ---------------------------------------------------------------------------------------------
// The silent clock, on the engine's own thread

void SoundEngine::Impl::run() {
    if (options.trySoundServer)
        connect();
    std::unique_lock lock(mutex);
    if (!options.trySoundServer || !loop) {
        settled = true;
        changed.notify_all();
    }
    keepTimeSilently(lock);
}

// Renders silently up to `target`, stopping at a character boundary once the stream is ready.
void SoundEngine::Impl::advanceSilently(std::uint64_t target) {
    while (renderer.renderedSamples() < target) {
        if (streamReady && dueNow()) {
            handOver();
            return;
        }
        const std::uint64_t due = takeDueSymbols();
        const std::uint64_t now = renderer.renderedSamples();
        std::uint64_t count = std::min<std::uint64_t>(target - now, kBlockFrames);
        if (due > now)
            count = std::min(count, due - now);
        renderer.render(std::span(block).first(static_cast<std::size_t>(count)));
    }
}

void SoundEngine::Impl::handOver() {
    reportHeard(renderer.renderedSamples());
    mode = Mode::Stream;
    handoverSample = renderer.renderedSamples();
    handoverFrame = framesWritten;
    clockRunning = false;
}

void SoundEngine::Impl::keepTimeSilently(std::unique_lock<std::mutex>& lock) {
    while (!quitting) {
        if (mode == Mode::Stream) {
            if (!streamLost) {
                changed.wait(lock);
                continue;
            }
            // The server went away: what was written is lost, the clock keys on.
            mode = Mode::Silent;
            streamLost = false;
            reportHeard(renderer.renderedSamples());
        }
        if (streamReady && dueNow()) {
            handOver();
            continue;
        }
        if (!clockRunning) {
            refTime = Clock::now();
            refSample = renderer.renderedSamples();
            clockRunning = true;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - refTime).count();
        advanceSilently(refSample + static_cast<std::uint64_t>(elapsed * kSampleRate));
        if (mode == Mode::Stream || (streamReady && dueNow()))
            continue;
        // What is due right here (the clock stopped exactly on it) is taken before sleeping.
        const std::uint64_t due = takeDueSymbols();
        reportHeard(renderer.renderedSamples());
        // Wake for the next report or the next symbol's first sample; with neither, for a put
        // (the lock is held from the look into the empty buffer to the wait: no put is missed).
        std::uint64_t next = std::min(inFlight.empty() ? kNever : inFlight.front().reportAt, due);
        if (heard < quietFrom)
            next = std::min(next, quietFrom);
        if (next == kNever) {
            clockRunning = false;
            changed.wait(lock);
        } else {
            changed.wait_until(lock, whenHeard(next));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The stream, on libpulse's main loop thread

void SoundEngine::Impl::connect() {
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return;
    }
    pa_threaded_mainloop_lock(loop);
    if (putSignal >= 0) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        putWatch = api->io_new(api, putSignal, PA_IO_EVENT_INPUT, onPut, this);
    }
    openContext();
    pa_threaded_mainloop_unlock(loop);
}

// Main loop lock held from here on.
void SoundEngine::Impl::openContext() {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Morse keyer");
    if (!context) {
        loseStream();
        retryLater();
        return;
    }
    pa_context_set_state_callback(context, onContextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        loseStream();
        retryLater();
    }
}

void SoundEngine::Impl::closeContext() {
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
}

// A server that is not there yet, or went away, may come (back): try again now and then. A
// failed attempt costs about a millisecond.
void SoundEngine::Impl::retryLater() {
    if (retry)
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, kRetryMs * PA_USEC_PER_MSEC);
    retry = api->time_new(api, &when, onRetry, this);
}

void SoundEngine::Impl::onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*,
                                void* self) {
    auto& impl = *static_cast<Impl*>(self);
    api->time_free(event);
    impl.retry = nullptr;
    impl.closeContext();
    impl.openContext();
}

void SoundEngine::Impl::onContextState(pa_context* context, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        impl.openStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        impl.loseStream();
        impl.retryLater();
        break;
    default:
        break;
    }
}

void SoundEngine::Impl::openStream() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kSampleRate, 1};
    stream = pa_stream_new(context, "Morse", &format, nullptr);
    if (!stream) {
        loseStream();
        return;
    }
    {
        std::lock_guard lock(mutex);
        framesWritten = 0; // the new stream's playback position starts at zero
    }
    soundEndFrame = 0;
    pa_stream_set_state_callback(stream, onStreamState, this);
    pa_stream_set_write_callback(stream, onWrite, this);
    pa_stream_set_underflow_callback(stream, onUnderflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kQueuedMs * 1000, &format));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestMs * 1000, &format));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        loseStream();
}

void SoundEngine::Impl::onStreamState(pa_stream* stream, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY: {
        {
            std::lock_guard lock(impl.mutex);
            impl.streamReady = true;
            impl.settled = true;
            impl.changed.notify_all();
        }
        // Once start() has its answer: the request must not hold that up.
        if (!impl.realTimeAsked) {
            impl.realTimeAsked = true;
            preferRealTimeScheduling();
        }
        break;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        impl.loseStream();
        break;
    default:
        break;
    }
}

void SoundEngine::Impl::loseStream() {
    std::lock_guard lock(mutex);
    settled = true;
    streamReady = false;
    if (mode == Mode::Stream)
        streamLost = true;
    changed.notify_all();
}

void SoundEngine::Impl::onUnderflow(pa_stream*, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    std::lock_guard lock(impl.mutex);
    ++impl.underruns;
}

void SoundEngine::Impl::onWrite(pa_stream*, std::size_t bytes, void* self) {
    static_cast<Impl*>(self)->writeStream(bytes);
}

// The renderer's sample being heard now, by the stream's playback position.
std::uint64_t SoundEngine::Impl::streamHeard() const {
    pa_usec_t played = 0;
    if (pa_stream_get_time(stream, &played) < 0)
        return handoverSample;
    const std::uint64_t frame = usecToFrames(played);
    return handoverSample + (frame > handoverFrame ? frame - handoverFrame : 0);
}

// The clean signal becomes the final sound: at the output level, with the band conditions. The
// band sounds for as long as noise or interference is switched on, keyed or not, so that nothing
// but the signal itself marks where a send begins; switched off, it fades out.
void SoundEngine::Impl::finishBlock(std::span<float> out, bool keyed,
                                    const KeyerSettings& settings) {
    if (keyed || noiseOn(settings) || qrmOn(settings)) {
        conditions.process(out, settings);
        bandSounding = true;
        return;
    }
    if (!bandSounding)
        return; // silence, and the band is quiet already
    const std::size_t faded = conditions.fadeOut(out, settings);
    if (faded < out.size())
        bandSounding = false;
}

void SoundEngine::Impl::writeStream(std::size_t bytes) {
    std::uint64_t end = 0;
    {
        std::lock_guard lock(mutex);
        end = framesWritten;
    }
    writeFrames(bytes / sizeof(float), end);
}

// Renders `frames` frames into the stream from its frame `fromFrame` on: the end of what is
// queued, or earlier to replace queued silence.
void SoundEngine::Impl::writeFrames(std::size_t frames, std::uint64_t fromFrame) {
    streamBlock.resize(frames); // grows once, to the largest request
    const std::span<float> out(streamBlock);
    bool keyed = false;
    KeyerSettings settings;
    std::int64_t seek = 0;
    {
        std::lock_guard lock(mutex);
        seek = static_cast<std::int64_t>(fromFrame) - static_cast<std::int64_t>(framesWritten);
        if (mode == Mode::Stream && !quitting) {
            pa_usec_t latency = 0;
            int negative = 0;
            double queuedMs = latencyMs;
            if (pa_stream_get_latency(stream, &latency, &negative) == 0)
                queuedMs = negative ? 0 : static_cast<double>(latency) / 1000;
            if (seek == 0)
                latencyMs = queuedMs;
            // The latency reaches to the end of the queue; this block starts `seek` before it.
            refTime = Clock::now() +
                      samplesToDuration(queuedMs * kSampleRate / 1000 + static_cast<double>(seek));
            refSample = renderer.renderedSamples();
            reportHeard(streamHeard());
            const std::uint64_t blockStart = renderer.renderedSamples();
            renderBlock(out);
            keyed = renderer.endSample() > blockStart;
        } else {
            std::fill(out.begin(), out.end(), 0.0f);
        }
        settings = feed->keyerSettings();
        framesWritten = fromFrame + out.size();
    }
    finishBlock(out, keyed, settings);
    const auto lastSound = std::find_if(out.rbegin(), out.rend(), [](float x) { return x != 0; });
    if (lastSound != out.rend())
        soundEndFrame = fromFrame + static_cast<std::uint64_t>(out.rend() - lastSound);
    pa_stream_write(stream, out.data(), out.size() * sizeof(float), nullptr,
                    seek * static_cast<std::int64_t>(sizeof(float)), PA_SEEK_RELATIVE);
}

void SoundEngine::Impl::onPut(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                              void* self) {
    std::uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0)
        return;
    static_cast<Impl*>(self)->replaceQueuedSilence();
}

// A put into an idle keyer: the queue holds nothing but silence from some point on, and the new
// sound replaces it from as soon as the server can still take it, instead of waiting behind it.
// The renderer takes the silence back and renders it again, now with the put's symbol due.
void SoundEngine::Impl::replaceQueuedSilence() {
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY || bandSounding)
        return;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    pa_usec_t played = 0;
    if (!timing || pa_stream_get_time(stream, &played) < 0)
        return;
    // The server has passed on to its sink what it will play for the sink's latency to come.
    const std::uint64_t taken =
        usecToFrames(played + timing->sink_usec + kRewriteAheadMs * PA_USEC_PER_MSEC);
    std::uint64_t from = 0;
    std::uint64_t back = 0;
    {
        std::lock_guard lock(mutex);
        if (mode != Mode::Stream || quitting)
            return;
        from = std::max({taken, soundEndFrame, handoverFrame});
        if (from >= framesWritten)
            return;
        back = framesWritten - from;
        const std::uint64_t sample = renderer.renderedSamples() - back;
        if (!renderer.rewindTo(sample))
            return;
        // What was to end in the silence taken back ends where it begins again.
        const std::uint64_t now = std::max(sample, heard);
        for (InFlight& symbol : inFlight)
            symbol.reportAt = std::min(symbol.reportAt, now);
        quietFrom = std::min(quietFrom, now);
    }
    writeFrames(static_cast<std::size_t>(back), from);
}

// ---------------------------------------------------------------------------------------------

SoundEngine::SoundEngine(SoundEngineOptions options) : impl_(std::make_unique<Impl>(options)) {}

SoundEngine::~SoundEngine() { stop(); }

int SoundEngine::start(KeyingFeed& feed) {
    const auto deadline = Clock::now() + kStartWait;
    Impl& impl = *impl_;
    std::unique_lock lock(impl.mutex);
    impl.feed = &feed;
    impl.block.resize(kBlockFrames);
    if (impl.options.trySoundServer)
        impl.putSignal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    try {
        impl.thread = std::thread([&impl] { impl.run(); });
    } catch (const std::system_error&) {
        return -1;
    }
    impl.changed.wait_until(lock, deadline, [&impl] { return impl.settled; });
    return impl.streamReady ? 1 : 0;
}

void SoundEngine::wake() {
    if (!impl_->hungry.exchange(false))
        return; // busy: the engine looks again when the next symbol is due
    std::lock_guard lock(impl_->mutex);
    impl_->changed.notify_all();
    impl_->signalMainLoop();
}

// Lock held. Wakes the main loop thread to replace the queued silence.
void SoundEngine::Impl::signalMainLoop() {
    if (mode != Mode::Stream || putSignal < 0)
        return;
    const std::uint64_t one = 1;
    if (write(putSignal, &one, sizeof one) < 0) {
        // Only when already signalled: the loop wakes for that.
    }
}

// A band switched on while the keyer is idle is heard at once: the silence queued in the stream
// is replaced, as for a put.
void SoundEngine::settingsChanged() {
    std::lock_guard lock(impl_->mutex);
    impl_->signalMainLoop();
}

void SoundEngine::stop() {
    Impl& impl = *impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.quitting = true;
        impl.changed.notify_all();
    }
    if (impl.thread.joinable())
        impl.thread.join();
    if (impl.loop)
        impl.closeLoop();
    std::lock_guard lock(impl.mutex);
    if (impl.putSignal >= 0)
        close(impl.putSignal);
    impl.putSignal = -1;
}

void SoundEngine::Impl::closeLoop() {
    pa_threaded_mainloop_lock(loop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    if (retry) {
        api->time_free(retry);
        retry = nullptr;
    }
    if (putWatch) {
        api->io_free(putWatch);
        putWatch = nullptr;
    }
    closeContext();
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

bool SoundEngine::keying() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->inFlight.empty() || impl_->heard < impl_->quietFrom;
}

bool SoundEngine::stopKeying(KeyingFeed& feed) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    const bool waiting = feed.discardWaiting();
    const bool sounding = !impl.inFlight.empty();
    const std::uint64_t end = impl.renderer.stopAtNextBoundary();
    impl.quietFrom = end;
    // A symbol whose last mark is the one falling now still ends as keyed; the rest never will.
    while (!impl.inFlight.empty() && impl.inFlight.back().reportAt > end)
        impl.inFlight.pop_back();
    impl.changed.notify_all();
    return waiting || sounding;
}

SoundStats SoundEngine::stats() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->mode == Impl::Mode::Stream, impl_->latencyMs, impl_->underruns,
            impl_->framesWritten};
}

std::unique_ptr<KeyingEngine> makeDefaultEngine() { return std::make_unique<SoundEngine>(); }

} // namespace brenoxex
