#include "keyer/SoundEngine.h"

#include "keyer/Conditions.h"
#include "keyer/KeyLineQueue.h"
#include "keyer/LearnerKey.h"
#include "keyer/SymbolScheduler.h"

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace brenoxex {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kNever = SymbolScheduler::kNever;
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
// Queued band noise that is replaced fades into the new over this many frames (5 ms), before any
// signal may begin: two stretches of noise joined by an equal-power cross-fade sound as one.
constexpr std::size_t kCrossfadeFrames = 240;
// What was written lately is kept for that, by frame: far more than the server queues.
constexpr std::size_t kWrittenFrames = std::size_t{1} << 16;
// Real-time priority asked for the thread that writes the sound, below a sound server's own.
constexpr int kRealTimePriority = 4;
constexpr pa_usec_t kRetryMs = 2000;
constexpr std::size_t kBlockFrames = 4800;
// The sidetone's stream: this much queued, against a server that is late to ask for more (with
// both cores busy its main thread, which relays the requests, was seen late by tens of
// milliseconds); its sink is asked to hold only a request's worth. The queue's depth adds nothing
// to the time to the tone: a change of the key rewrites what is queued (see rewriteSidetone) from
// this far past what the server has taken.
constexpr std::uint32_t kSidetoneQueuedMs = 50;
constexpr std::uint32_t kSidetoneRequestMs = 2;
constexpr std::uint32_t kSidetoneRewriteAheadMs = 3;
// While the learner's key is active and silent, its thread looks this often for the paddle
// keyer's next element and for the decoder's verdicts on silence.
constexpr int kKeyTickMs = 5;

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

// The frame just after the last sample of `out` that is not zero, `out` starting at `fromFrame`;
// `before` when all are zero.
std::uint64_t endOfSound(std::span<const float> out, std::uint64_t fromFrame,
                         std::uint64_t before) {
    const auto last = std::find_if(out.rbegin(), out.rend(), [](float x) { return x != 0; });
    return last == out.rend() ? before : fromFrame + static_cast<std::uint64_t>(out.rend() - last);
}

// What a move asked of the server came to; shared by the caller, who waits a while, and the
// server's answers, which may come later.
struct MoveResult {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
    bool failed = false;
};

struct MoveRequest {
    std::shared_ptr<MoveResult> result;
};

void onMoved(pa_context*, int success, void* request) {
    const std::unique_ptr<MoveRequest> owned(static_cast<MoveRequest*>(request));
    std::lock_guard lock(owned->result->mutex);
    owned->result->failed = owned->result->failed || !success;
    --owned->result->pending;
    owned->result->done.notify_all();
}

void moveStream(pa_context* context, pa_stream* stream, const char* sink,
                const std::shared_ptr<MoveResult>& result) {
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    auto request = std::make_unique<MoveRequest>(MoveRequest{result});
    {
        std::lock_guard lock(result->mutex);
        ++result->pending;
    }
    if (pa_operation* operation = pa_context_move_sink_input_by_name(
            context, pa_stream_get_index(stream), sink, onMoved, request.get())) {
        request.release(); // onMoved owns it now
        pa_operation_unref(operation);
        return;
    }
    std::lock_guard lock(result->mutex);
    --result->pending;
    result->failed = true;
}

// The server's default sink, for a stream that is to go back to it.
struct DefaultMove {
    std::shared_ptr<MoveResult> result;
    std::vector<pa_stream*> streams; // referenced until the answer
};

void onServerInfo(pa_context* context, const pa_server_info* info, void* request) {
    const std::unique_ptr<DefaultMove> owned(static_cast<DefaultMove*>(request));
    for (pa_stream* stream : owned->streams) {
        if (info && info->default_sink_name)
            moveStream(context, stream, info->default_sink_name, owned->result);
        pa_stream_unref(stream);
    }
    std::lock_guard lock(owned->result->mutex);
    owned->result->failed = owned->result->failed || !info;
    --owned->result->pending;
    owned->result->done.notify_all();
}

} // namespace

struct SoundEngine::Impl {
    explicit Impl(SoundEngineOptions options) : options(options) {}

    const SoundEngineOptions options;
    mutable std::mutex mutex; // everything below but the atomics and the libpulse objects
    std::condition_variable changed;
    KeyingFeed* feed = nullptr;
    // Which symbol sounds when; made at start(), with the feed.
    std::optional<SymbolScheduler> scheduler;
    std::vector<float> block;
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
    // The same for the keyed signal alone, the band aside.
    std::uint64_t keyedEndFrame = 0;
    // The last kWrittenFrames written, at frame % kWrittenFrames. The main loop thread's.
    std::vector<float> written = std::vector<float>(kWrittenFrames);
    void crossfadeFromWritten(std::span<float> out, std::uint64_t fromFrame) const;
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
    void writeFrames(std::size_t frames, std::uint64_t fromFrame, bool crossfade = false);
    static void onPut(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
                      void* self);
    void replaceQueuedSilence();
    void signalMainLoop();
    std::uint64_t streamHeard() const;

    // The learner's key. Its changes come through keyChanges without a lock; everything else is
    // guarded by keyMutex, taken by the key's thread and the sidetone stream's callbacks (after
    // the main loop lock, never before it).
    KeyLineQueue keyChanges;
    std::mutex keyMutex;
    std::optional<LearnerKey> learnerKey;
    std::vector<float> keyBlock;
    int lastLines = 0;            // as last taken from keyChanges
    bool sidetoneDriving = false; // the sidetone stream's requests pace the key
    bool keyClockRunning = false; // the silent pace: sample keyRefSample at keyRefTime
    Clock::time_point keyRefTime;
    std::uint64_t keyRefSample = 0;
    int keySignal = -1; // eventfd: wakes the key's thread
    std::thread keyThread;
    std::atomic<bool> keyQuitting{false};
    std::atomic<bool> sidetoneWanted{false}; // the key has been used: its stream is to open
    std::atomic<bool> sidetoneOpen{false};   // it exists (or is being connected)
    pa_stream* sidetoneStream = nullptr;     // main loop lock
    std::vector<float> sidetoneBlock;        // the main loop lock's
    // While the stream plays: its frame 0 is the key's sample sidetoneOrigin, and it holds
    // sidetoneWritten frames. learnerKey lags at the point up to which the server has surely taken
    // what it was given (the decoder reads only what is certain); `ahead` is a copy of it run on
    // to the end of what was written, as if the lines stayed as they are. Guarded by keyMutex.
    std::uint64_t sidetoneOrigin = 0;
    std::uint64_t sidetoneWritten = 0;
    std::optional<LearnerKey> ahead;
    std::atomic<std::uint64_t> sidetoneUnderruns{0};
    std::atomic<std::uint64_t> sidetoneFrames{0};
    std::atomic<double> sidetoneLatencyMs{0};
    std::string device; // the sink asked for, "" the default; guarded by `mutex`

    void runKey();
    void paceKeySilently();
    struct Taken {
        bool any = false;    // a change was taken
        bool closed = false; // one closed a line
    };
    template <typename SampleAt> Taken takeLineChanges(SampleAt sampleAt);
    void passDecoded();
    void breakIn();
    void openSidetoneWhenWanted();
    void openSidetoneStream();
    void closeSidetoneStream();
    static void onSidetoneState(pa_stream* stream, void* self);
    static void onSidetoneWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onSidetoneUnderflow(pa_stream* stream, void* self);
    void writeSidetone(std::size_t bytes);
    bool rewriteSidetone();
    std::uint64_t sidetoneTakenUntil() const;
    void keySidetoneNow();
    std::shared_ptr<MoveResult> moveToDevice(pa_stream* which);
    // The main loop for callers on other threads: set once connected, cleared before it closes.
    std::atomic<pa_threaded_mainloop*> loopForCallers{nullptr};
};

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
    while (scheduler->rendered() < target) {
        if (streamReady && scheduler->dueNow()) {
            handOver();
            return;
        }
        const std::uint64_t count =
            std::min<std::uint64_t>(target - scheduler->rendered(), kBlockFrames);
        scheduler->renderUntilDue(std::span(block).first(static_cast<std::size_t>(count)));
    }
}

void SoundEngine::Impl::handOver() {
    scheduler->reportHeard(scheduler->rendered());
    mode = Mode::Stream;
    handoverSample = scheduler->rendered();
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
            scheduler->reportHeard(scheduler->rendered());
        }
        if (streamReady && scheduler->dueNow()) {
            handOver();
            continue;
        }
        if (!clockRunning) {
            refTime = Clock::now();
            refSample = scheduler->rendered();
            clockRunning = true;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - refTime).count();
        advanceSilently(refSample + static_cast<std::uint64_t>(elapsed * kSampleRate));
        if (mode == Mode::Stream || (streamReady && scheduler->dueNow()))
            continue;
        // What is due right here (the clock stopped exactly on it) is taken before sleeping.
        const std::uint64_t due = scheduler->takeDue();
        scheduler->reportHeard(scheduler->rendered());
        // Wake for the next report or the next symbol's first sample; with neither, for a put
        // (the lock is held from the look into the empty buffer to the wait: no put is missed).
        const std::uint64_t next = std::min(scheduler->nextReport(), due);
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
    loopForCallers = loop;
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
    closeSidetoneStream();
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
        if (impl.sidetoneWanted.load() && !impl.sidetoneStream)
            impl.openSidetoneStream();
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
    keyedEndFrame = 0;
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
        impl.moveToDevice(stream);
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
// queued, or earlier to replace what is queued there (silence, or with `crossfade` band noise).
void SoundEngine::Impl::writeFrames(std::size_t frames, std::uint64_t fromFrame, bool crossfade) {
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
            refSample = scheduler->rendered();
            scheduler->reportHeard(streamHeard());
            const std::uint64_t blockStart = scheduler->rendered();
            if (crossfade)
                scheduler->holdUntil(blockStart + kCrossfadeFrames);
            scheduler->render(out);
            keyed = scheduler->timelineEnd() > blockStart;
        } else {
            std::fill(out.begin(), out.end(), 0.0f);
        }
        settings = feed->keyerSettings();
        framesWritten = fromFrame + out.size();
    }
    keyedEndFrame = endOfSound(out, fromFrame, keyedEndFrame);
    finishBlock(out, keyed, settings);
    if (crossfade)
        crossfadeFromWritten(out, fromFrame);
    soundEndFrame = endOfSound(out, fromFrame, soundEndFrame);
    for (std::size_t i = 0; i < out.size(); ++i)
        written[(fromFrame + i) % kWrittenFrames] = out[i];
    pa_stream_write(stream, out.data(), out.size() * sizeof(float), nullptr,
                    seek * static_cast<std::int64_t>(sizeof(float)), PA_SEEK_RELATIVE);
}

// The noise queued from `fromFrame` on fades out as the new fades in.
void SoundEngine::Impl::crossfadeFromWritten(std::span<float> out, std::uint64_t fromFrame) const {
    const std::size_t count = std::min(out.size(), kCrossfadeFrames);
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = std::numbers::pi / 2 * (static_cast<double>(i) + 0.5) /
                             static_cast<double>(kCrossfadeFrames);
        const float old = written[(fromFrame + i) % kWrittenFrames];
        out[i] = static_cast<float>(old * std::cos(angle) + out[i] * std::sin(angle));
    }
}

void SoundEngine::Impl::onPut(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                              void* self) {
    std::uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0)
        return;
    static_cast<Impl*>(self)->replaceQueuedSilence();
}

// A put into an idle keyer: the queue holds no keyed sound from some point on, and the new
// sound replaces what is queued there from as soon as the server can still take it, instead of
// waiting behind it. The renderer takes the silence back and renders it again, now with the
// put's symbol due; band noise queued there is rendered anew and cross-faded into.
void SoundEngine::Impl::replaceQueuedSilence() {
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    pa_usec_t played = 0;
    if (!timing || pa_stream_get_time(stream, &played) < 0)
        return;
    // The server has passed on to its sink what it will play for the sink's latency to come.
    const std::uint64_t taken =
        usecToFrames(played + timing->sink_usec + kRewriteAheadMs * PA_USEC_PER_MSEC);
    // With the band sounding, only the keyed sound must stay; else any sound, a fading band's
    // last samples included.
    const bool crossfade = bandSounding;
    std::uint64_t from = 0;
    std::uint64_t back = 0;
    {
        std::lock_guard lock(mutex);
        if (mode != Mode::Stream || quitting)
            return;
        from = std::max({taken, crossfade ? keyedEndFrame : soundEndFrame, handoverFrame});
        if (from >= framesWritten || framesWritten - from > kWrittenFrames - kCrossfadeFrames)
            return;
        back = framesWritten - from;
        if (!scheduler->rewindTo(scheduler->rendered() - back))
            return;
    }
    writeFrames(static_cast<std::size_t>(back), from, crossfade);
}

// ---------------------------------------------------------------------------------------------
// The learner's key

// On the key's own thread: wakes for every change of the lines, and while the key is active and
// no stream paces it, every few milliseconds to key on by the clock.
void SoundEngine::Impl::runKey() {
    // A change of the key must be heard within milliseconds, also with every core busy.
    preferRealTimeScheduling();
    while (!keyQuitting.load()) {
        bool ticking = false;
        {
            std::lock_guard lock(keyMutex);
            ticking = !sidetoneDriving && learnerKey->active();
        }
        pollfd wake{keySignal, POLLIN, 0};
        if (poll(&wake, 1, ticking ? kKeyTickMs : -1) > 0) {
            std::uint64_t count = 0;
            if (read(keySignal, &count, sizeof count) < 0) {
                // Only when nothing was signalled after all: look anyway.
            }
        }
        if (keyQuitting.load())
            break;
        openSidetoneWhenWanted();
        bool driving = false;
        {
            std::lock_guard lock(keyMutex);
            driving = sidetoneDriving;
        }
        if (driving)
            keySidetoneNow();
        else
            paceKeySilently();
    }
}

// The key's changes waiting, each at the sample `sampleAt` gives for its time. True when one
// closed a line.
template <typename SampleAt>
SoundEngine::Impl::Taken SoundEngine::Impl::takeLineChanges(SampleAt sampleAt) {
    bool closed = false;
    bool any = false;
    KeyLineChange change;
    std::optional<Clock::time_point> first;
    while (keyChanges.pop(change)) {
        if (!first)
            first = change.at;
        closed = learnerKey->setLines(change.lines, sampleAt(change.at, *first)) || closed;
        lastLines = change.lines;
        any = true;
    }
    // A change the full queue could not hold: the lines are known, if not when they changed.
    const int latest = keyChanges.latest();
    if (latest != lastLines) {
        const Clock::time_point now = Clock::now();
        closed = learnerKey->setLines(latest, sampleAt(now, first.value_or(now))) || closed;
        lastLines = latest;
        any = true;
    }
    return {any, closed};
}

void SoundEngine::Impl::passDecoded() {
    while (const std::optional<int> character = learnerKey->takeCharacter())
        feed->keyedCharacter(*character);
    while (const std::optional<KeyedElement> element = learnerKey->takeElement())
        feed->keyedElement(static_cast<int>(element->kind),
                           static_cast<std::int32_t>(
                               std::min<std::uint64_t>(element->samples * 1'000'000 / kSampleRate,
                                                       std::numeric_limits<std::int32_t>::max())));
}

// Without a stream to pace it, the key keys on by the clock: each change at the sample of the
// moment it was reported.
void SoundEngine::Impl::paceKeySilently() {
    bool closed = false;
    {
        std::lock_guard lock(keyMutex);
        if (sidetoneDriving)
            return;
        const Clock::time_point now = Clock::now();
        // Idle, the clock starts with the first change waiting, at its own time: the thread's
        // wake-up must not shorten the first mark.
        const auto sampleAt = [this, now](Clock::time_point at, Clock::time_point) {
            if (!keyClockRunning) {
                keyRefTime = std::min(at, now);
                keyRefSample = learnerKey->rendered();
                keyClockRunning = true;
            }
            const double seconds = std::chrono::duration<double>(at - keyRefTime).count();
            return keyRefSample +
                   static_cast<std::uint64_t>(std::max(0.0, std::round(seconds * kSampleRate)));
        };
        closed = takeLineChanges(sampleAt).closed;
        const std::uint64_t target = sampleAt(now, now);
        const KeyerSettings settings = feed->keyerSettings();
        while (learnerKey->rendered() < target) {
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(target - learnerKey->rendered(), keyBlock.size()));
            learnerKey->render(std::span(keyBlock).first(count), settings);
        }
        passDecoded();
        // Idle: the clock starts again from the next change.
        if (!learnerKey->active())
            keyClockRunning = false;
    }
    if (closed)
        breakIn();
}

// A key closed while practice is keyed: the practice stops, as _BrenoxStop stops it.
void SoundEngine::Impl::breakIn() {
    std::lock_guard lock(mutex);
    scheduler->stop();
    changed.notify_all();
}

// On the key's thread: the sidetone's stream opens at the key's first use, once the server is
// there (a server that comes later opens it when its connection is ready).
void SoundEngine::Impl::openSidetoneWhenWanted() {
    pa_threaded_mainloop* mainLoop = loopForCallers.load();
    if (!mainLoop || !sidetoneWanted.load() || sidetoneOpen.load())
        return;
    pa_threaded_mainloop_lock(mainLoop);
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY && !sidetoneStream)
        openSidetoneStream();
    pa_threaded_mainloop_unlock(mainLoop);
}

// Main loop lock held.
void SoundEngine::Impl::openSidetoneStream() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kSampleRate, 1};
    sidetoneStream = pa_stream_new(context, "Sidetone", &format, nullptr);
    if (!sidetoneStream)
        return;
    sidetoneOpen = true;
    pa_stream_set_state_callback(sidetoneStream, onSidetoneState, this);
    pa_stream_set_write_callback(sidetoneStream, onSidetoneWrite, this);
    pa_stream_set_underflow_callback(sidetoneStream, onSidetoneUnderflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kSidetoneQueuedMs * 1000, &format));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kSidetoneRequestMs * 1000, &format));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Early requests: the sink holds a request's worth, not half the queue (as it would when
    // adjusting the latency), so that what the server takes is soon heard.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_EARLY_REQUESTS | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(sidetoneStream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        closeSidetoneStream();
}

// Main loop lock held. The key's thread paces the key again; the stream opens anew at the key's
// next change.
void SoundEngine::Impl::closeSidetoneStream() {
    if (sidetoneStream) {
        pa_stream_set_state_callback(sidetoneStream, nullptr, nullptr);
        pa_stream_set_write_callback(sidetoneStream, nullptr, nullptr);
        pa_stream_set_underflow_callback(sidetoneStream, nullptr, nullptr);
        pa_stream_disconnect(sidetoneStream);
        pa_stream_unref(sidetoneStream);
        sidetoneStream = nullptr;
    }
    {
        std::lock_guard lock(keyMutex);
        sidetoneDriving = false;
        keyClockRunning = false;
        ahead.reset();
    }
    sidetoneOpen = false;
    if (keySignal >= 0) {
        const std::uint64_t one = 1;
        if (write(keySignal, &one, sizeof one) < 0) {
            // Only when already signalled: the thread wakes for that.
        }
    }
}

void SoundEngine::Impl::onSidetoneState(pa_stream* stream, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        impl.moveToDevice(stream);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        impl.closeSidetoneStream();
        break;
    default:
        break;
    }
}

void SoundEngine::Impl::onSidetoneUnderflow(pa_stream*, void* self) {
    ++static_cast<Impl*>(self)->sidetoneUnderruns;
}

void SoundEngine::Impl::onSidetoneWrite(pa_stream*, std::size_t bytes, void* self) {
    static_cast<Impl*>(self)->writeSidetone(bytes);
}

// Main loop lock held. The key's sample that the server has surely not taken from the stream
// yet: what it plays now, what its sink holds, and the time our write takes to reach it.
std::uint64_t SoundEngine::Impl::sidetoneTakenUntil() const {
    const std::uint64_t end = sidetoneOrigin + sidetoneWritten;
    const pa_timing_info* timing = pa_stream_get_timing_info(sidetoneStream);
    pa_usec_t played = 0;
    if (!timing || pa_stream_get_time(sidetoneStream, &played) < 0)
        return end;
    const std::uint64_t frame =
        usecToFrames(played + timing->sink_usec + kSidetoneRewriteAheadMs * PA_USEC_PER_MSEC);
    return std::min(end, std::max(sidetoneOrigin + frame, learnerKey->rendered()));
}

// Main loop lock and keyMutex held. The key's changes waiting take effect at the first sample the
// server can still take: what is queued from there on was written as if the lines stayed, and is
// written anew. So the queue may be deep against a stalled server, and the sidetone still
// follows the key at once. True when a change closed a line.
bool SoundEngine::Impl::rewriteSidetone() {
    const std::uint64_t from = sidetoneTakenUntil();
    const KeyerSettings settings = feed->keyerSettings();
    while (learnerKey->rendered() < from) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(from - learnerKey->rendered(), keyBlock.size()));
        learnerKey->render(std::span(keyBlock).first(count), settings);
    }
    const Taken taken = takeLineChanges([from](Clock::time_point at, Clock::time_point first) {
        const double seconds = std::chrono::duration<double>(at - first).count();
        return from + static_cast<std::uint64_t>(std::round(seconds * kSampleRate));
    });
    passDecoded();
    if (!taken.any)
        return false;
    ahead.emplace(*learnerKey);
    const std::uint64_t end = sidetoneOrigin + sidetoneWritten;
    if (end > from) {
        sidetoneBlock.resize(static_cast<std::size_t>(end - from));
        ahead->render(sidetoneBlock, settings);
        const auto back = static_cast<std::int64_t>(sidetoneBlock.size() * sizeof(float));
        pa_stream_write(sidetoneStream, sidetoneBlock.data(), sidetoneBlock.size() * sizeof(float),
                        nullptr, -back, PA_SEEK_RELATIVE);
    }
    return taken.closed;
}

// The stream asks for more: what the key does if its lines stay as they are.
void SoundEngine::Impl::writeSidetone(std::size_t bytes) {
    bool closed = false;
    {
        std::lock_guard lock(keyMutex);
        if (!sidetoneDriving) {
            // The stream takes over from the silent clock, or starts.
            sidetoneDriving = true;
            keyClockRunning = false;
            sidetoneOrigin = learnerKey->rendered();
            sidetoneWritten = 0;
            ahead.emplace(*learnerKey);
        }
        closed = rewriteSidetone();
        sidetoneBlock.resize(bytes / sizeof(float));
        ahead->render(sidetoneBlock, feed->keyerSettings());
        pa_stream_write(sidetoneStream, sidetoneBlock.data(), sidetoneBlock.size() * sizeof(float),
                        nullptr, 0, PA_SEEK_RELATIVE);
        sidetoneWritten += sidetoneBlock.size();
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(sidetoneStream, &latency, &negative) == 0)
        sidetoneLatencyMs = negative ? 0.0 : static_cast<double>(latency) / 1000;
    sidetoneFrames += bytes / sizeof(float);
    if (closed)
        breakIn();
}

// On the key's thread, at a change of the lines while the stream plays: heard at once, not at the
// stream's next request.
void SoundEngine::Impl::keySidetoneNow() {
    pa_threaded_mainloop* mainLoop = loopForCallers.load();
    if (!mainLoop)
        return;
    bool closed = false;
    pa_threaded_mainloop_lock(mainLoop);
    {
        std::lock_guard lock(keyMutex);
        if (sidetoneDriving && sidetoneStream &&
            pa_stream_get_state(sidetoneStream) == PA_STREAM_READY)
            closed = rewriteSidetone();
    }
    pa_threaded_mainloop_unlock(mainLoop);
    if (closed)
        breakIn();
}

// ---------------------------------------------------------------------------------------------
// The output device, main loop lock held

// Moves `which` (or both streams, when null) to the sink asked for; the result tells how it went.
std::shared_ptr<MoveResult> SoundEngine::Impl::moveToDevice(pa_stream* which) {
    std::string sink;
    {
        std::lock_guard lock(mutex);
        sink = device;
    }
    const auto result = std::make_shared<MoveResult>();
    if (sink.empty() && which)
        return result; // a new stream plays through the default already
    std::vector<pa_stream*> streams;
    for (pa_stream* stream : {stream, sidetoneStream})
        if (stream && (!which || stream == which))
            streams.push_back(stream);
    if (!sink.empty()) {
        for (pa_stream* each : streams)
            moveStream(context, each, sink.c_str(), result);
        return result;
    }
    auto request = std::make_unique<DefaultMove>(DefaultMove{result, {}});
    for (pa_stream* each : streams)
        request->streams.push_back(pa_stream_ref(each));
    {
        std::lock_guard lock(result->mutex);
        ++result->pending;
    }
    if (pa_operation* operation =
            pa_context_get_server_info(context, onServerInfo, request.get())) {
        request.release(); // onServerInfo owns it now
        pa_operation_unref(operation);
        return result;
    }
    for (pa_stream* each : request->streams)
        pa_stream_unref(each);
    std::lock_guard lock(result->mutex);
    --result->pending;
    result->failed = true;
    return result;
}

// ---------------------------------------------------------------------------------------------

SoundEngine::SoundEngine(SoundEngineOptions options) : impl_(std::make_unique<Impl>(options)) {}

SoundEngine::~SoundEngine() { stop(); }

int SoundEngine::start(KeyingFeed& feed) {
    const auto deadline = Clock::now() + kStartWait;
    Impl& impl = *impl_;
    std::unique_lock lock(impl.mutex);
    impl.feed = &feed;
    SymbolScheduler::StartHook onStart;
    if (KeyingProbe* probe = impl.options.probe)
        onStart = [&impl, probe](std::uint8_t symbol, std::uint64_t firstSample) {
            probe->symbolStarts(symbol, impl.whenHeard(firstSample));
        };
    impl.scheduler.emplace(kSampleRate, feed, std::move(onStart));
    impl.block.resize(kBlockFrames);
    if (impl.options.trySoundServer)
        impl.putSignal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl.learnerKey.emplace(kSampleRate);
    impl.keyBlock.resize(kBlockFrames);
    impl.keySignal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    try {
        impl.thread = std::thread([&impl] { impl.run(); });
    } catch (const std::system_error&) {
        return -1;
    }
    try {
        if (impl.keySignal >= 0)
            impl.keyThread = std::thread([&impl] { impl.runKey(); });
    } catch (const std::system_error&) {
        // The practice keys on; the learner's key is refused (keyLines says so).
    }
    impl.changed.wait_until(lock, deadline, [&impl] { return impl.settled; });
    return impl.streamReady ? 1 : 0;
}

void SoundEngine::wake() {
    if (!impl_->scheduler || !impl_->scheduler->takeHunger())
        return; // busy: the engine looks again when the next symbol is due
    std::lock_guard lock(impl_->mutex);
    impl_->changed.notify_all();
    impl_->signalMainLoop();
}

bool SoundEngine::keyLines(int lines) {
    Impl& impl = *impl_;
    if (!impl.keyThread.joinable())
        return false;
    impl.keyChanges.push({lines, Clock::now()});
    impl.sidetoneWanted.store(true);
    const std::uint64_t one = 1;
    if (write(impl.keySignal, &one, sizeof one) < 0) {
        // Only when already signalled: the key's thread wakes for that.
    }
    return true;
}

int SoundEngine::setOutputDevice(const std::string& sink) {
    Impl& impl = *impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.device = sink;
    }
    pa_threaded_mainloop* loop = impl.loopForCallers.load();
    if (!loop)
        return 1; // taken up once a server answers
    std::shared_ptr<MoveResult> result;
    pa_threaded_mainloop_lock(loop);
    if (impl.context && pa_context_get_state(impl.context) == PA_CONTEXT_READY)
        result = impl.moveToDevice(nullptr);
    pa_threaded_mainloop_unlock(loop);
    if (!result)
        return 1;
    std::unique_lock lock(result->mutex);
    result->done.wait_for(lock, kStartWait, [&result] { return result->pending == 0; });
    return result->failed ? 0 : 1;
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
    impl.keyQuitting = true;
    if (impl.keyThread.joinable()) {
        const std::uint64_t one = 1;
        if (write(impl.keySignal, &one, sizeof one) < 0) {
            // Only when already signalled: the thread wakes for that.
        }
        impl.keyThread.join();
    }
    impl.loopForCallers = nullptr;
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
    if (impl.keySignal >= 0)
        close(impl.keySignal);
    impl.keySignal = -1;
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
    return impl_->scheduler && impl_->scheduler->keying();
}

bool SoundEngine::stopKeying(KeyingFeed& feed) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    if (!impl.scheduler)
        return feed.discardWaiting();
    const bool anything = impl.scheduler->stop(); // the scheduler's feed is `feed`
    impl.changed.notify_all();
    return anything;
}

SoundStats SoundEngine::stats() const {
    std::lock_guard lock(impl_->mutex);
    const Impl& impl = *impl_;
    return {impl.mode == Impl::Mode::Stream,
            impl.latencyMs,
            impl.underruns,
            impl.framesWritten,
            impl.sidetoneOpen.load(),
            impl.sidetoneLatencyMs.load(),
            impl.sidetoneUnderruns.load(),
            impl.sidetoneFrames.load()};
}

std::unique_ptr<KeyingEngine> makeDefaultEngine() { return std::make_unique<SoundEngine>(); }

} // namespace brenoxex
