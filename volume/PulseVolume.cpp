/*
 * Reads and sets the default sink's volume and those of this process's own streams, making
 * libpulse's asynchronous requests look like plain blocking calls. Each public method hands a
 * lambda to withConnection, which sets one deadline for everything, and tryConnection runs the
 * lambda on a ready context. Inside it, a request function starts an operation, and await turns
 * the main loop until the callback has filled the caller's local variable. The lambda can run
 * twice when a kept connection proves dead, so it must begin with empty results. The loop lives as
 * long as the object, while the context is replaced whenever a connection fails.
 */
#include "volume/PulseVolume.h"

#include "volume/VolumeScales.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/volume.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace volume {
namespace {

// The scales are written without PulseAudio's headers, so this stops the build if their constant
// for full volume differs from the library's.
static_assert(kServerFullVolume == PA_VOLUME_NORM);

// The server resolves this name at each request, so a newly chosen default device is followed
// without further work.
constexpr auto kDefaultSink = "@DEFAULT_SINK@";

enum class Side { Left, Right, Middle };

Side sideOf(pa_channel_position_t position) {
    switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return Side::Left;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return Side::Right;
    // Mono, centre, bass and auxiliary channels belong to neither side.
    default:
        return Side::Middle;
    }
}

// A stream's levels: the loudest channel on each side. A side without channels, as in a mono
// stream, takes the stream's overall level.
WaveLevels levelsOf(const pa_cvolume& volume, const pa_channel_map& map) {
    std::optional<pa_volume_t> left;
    std::optional<pa_volume_t> right;
    // Bounded by both counts, so neither array is read past its valid entries.
    for (unsigned channel = 0; channel < volume.channels && channel < map.channels; ++channel) {
        const Side side = sideOf(map.map[channel]);
        if (side == Side::Middle)
            continue;
        std::optional<pa_volume_t>& level = side == Side::Left ? left : right;
        // The first channel of a side is compared with silence, later ones with the loudest so
        // far: front left at 0x8000 and rear left at 0xC000 leave 0xC000.
        level = std::max(level.value_or(PA_VOLUME_MUTED), volume.values[channel]);
    }
    const pa_volume_t overall = pa_cvolume_max(&volume);
    return {fromServerVolume(left.value_or(overall)), fromServerVolume(right.value_or(overall))};
}

// The stream volume for `levels`; channels in the middle take the louder of the two.
pa_cvolume streamVolumeFor(WaveLevels levels, const pa_channel_map& map) {
    // With left at 20000 and right at 40000, a centre channel gets 40000.
    const std::uint16_t middle = std::max(levels.left, levels.right);
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    // pa_cvolume_init leaves the structure without channels, so the count has to come from the
    // stream's map.
    volume.channels = map.channels;
    for (unsigned channel = 0; channel < map.channels; ++channel) {
        const Side side = sideOf(map.map[channel]);
        const std::uint16_t level = side == Side::Left    ? levels.left
                                    : side == Side::Right ? levels.right
                                                          : middle;
        volume.values[channel] = toServerVolume(level);
    }
    return volume;
}

// A copy of what is needed from the server's answer, whose info structure is valid only during the
// callback.
struct SinkVolume {
    std::uint32_t index = 0;
    pa_cvolume volume{};
};

struct OwnStream {
    std::uint32_t index = 0;
    pa_channel_map map{};
    pa_cvolume volume{};
    bool writable = false;
};

// The process id is a text property, so it is compared as text. A stream without the property
// counts as foreign.
bool isOwnStream(const pa_sink_input_info& info) {
    static const std::string ownProcess = std::to_string(getpid());
    const char* process = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    return process != nullptr && ownProcess == process;
}

// The callback gets one call per sink and a last one that only marks the end or an error, so
// `sink` stays empty if none is found. It must outlive the operation, which await ensures.
pa_operation* requestDefaultSink(pa_context* context, std::optional<SinkVolume>& sink) {
    return pa_context_get_sink_info_by_name(
        context, kDefaultSink,
        [](pa_context*, const pa_sink_info* info, int endOfList, void* data) {
            if (endOfList == 0 && info != nullptr)
                static_cast<std::optional<SinkVolume>*>(data)->emplace(
                    SinkVolume{info->index, info->volume});
        },
        &sink);
}

pa_operation* requestOwnStreams(pa_context* context, std::vector<OwnStream>& streams) {
    return pa_context_get_sink_input_info_list(
        context,
        [](pa_context*, const pa_sink_input_info* info, int endOfList, void* data) {
            // Streams without a volume of their own are left out, as are other processes' streams.
            if (endOfList != 0 || info == nullptr || !info->has_volume || !isOwnStream(*info))
                return;
            static_cast<std::vector<OwnStream>*>(data)->push_back(
                {info->index, info->channel_map, info->volume, info->volume_writable != 0});
        },
        &streams);
}

} // namespace

// Makes no connection yet. A loop that could not be created is caught in withConnection, where
// every call then fails.
PulseVolume::PulseVolume(std::chrono::milliseconds timeLimit, std::chrono::milliseconds quietTime)
    : timeLimit_(timeLimit), quietTime_(quietTime), loop_(pa_mainloop_new()) {}

PulseVolume::~PulseVolume() {
    // The context works through the loop's API, so it must be released before the loop is freed.
    disconnect();
    if (loop_ != nullptr)
        pa_mainloop_free(loop_);
}

std::optional<std::uint16_t> PulseVolume::readMaster() {
    std::optional<SinkVolume> sink;
    const bool answered = withConnection([&](Clock::time_point deadline) {
        // On a second run, nothing from the failed first one may remain.
        sink.reset();
        return await(requestDefaultSink(context_, sink), deadline);
    });
    if (!answered || !sink)
        return std::nullopt;
    return fromServerVolume(pa_cvolume_max(&sink->volume));
}

void PulseVolume::writeMaster(std::uint16_t value) {
    withConnection([&](Clock::time_point deadline) {
        std::optional<SinkVolume> sink;
        if (!await(requestDefaultSink(context_, sink), deadline))
            return false;
        // No sink is not a connection failure; returning false here would throw away a working
        // connection.
        if (!sink)
            return true;
        // Scaling keeps the balance between the sink's channels.
        pa_cvolume volume = sink->volume;
        // The loudest channel gets the new value and the others follow in proportion: 0x8000 and
        // 0x4000 scaled to 0x10000 become 0x10000 and 0x8000. If all are silent there is no
        // proportion to keep, and each gets the value.
        pa_cvolume_scale(&volume, toServerVolume(value));
        return await(
            pa_context_set_sink_volume_by_index(context_, sink->index, &volume, nullptr, nullptr),
            deadline);
    });
}

std::optional<WaveLevels> PulseVolume::readWave() {
    std::vector<OwnStream> streams;
    const bool answered = withConnection([&](Clock::time_point deadline) {
        // Without this, a second run would add its streams to those of the first.
        streams.clear();
        return await(requestOwnStreams(context_, streams), deadline);
    });
    if (!answered || streams.empty())
        return std::nullopt;
    // With several streams, the oldest speaks for all of them.
    const auto oldest =
        std::min_element(streams.begin(), streams.end(),
                         [](const OwnStream& a, const OwnStream& b) { return a.index < b.index; });
    return levelsOf(oldest->volume, oldest->map);
}

void PulseVolume::writeWave(std::uint32_t word) {
    const WaveLevels levels = waveLevelsOf(word);
    withConnection([&](Clock::time_point deadline) {
        std::vector<OwnStream> streams;
        if (!await(requestOwnStreams(context_, streams), deadline))
            return false;
        // All writes are sent before the first is awaited, so they share one wait rather than each
        // adding its own.
        std::vector<pa_operation*> writes;
        for (const OwnStream& stream : streams) {
            if (!stream.writable)
                continue;
            const pa_cvolume volume = streamVolumeFor(levels, stream.map);
            writes.push_back(pa_context_set_sink_input_volume(context_, stream.index, &volume,
                                                              nullptr, nullptr));
        }
        bool allAnswered = true;
        // await stands left of && so that it runs, and releases its operation, even after an
        // earlier write failed.
        for (pa_operation* write : writes)
            allAnswered = await(write, deadline) && allAnswered;
        return allAnswered;
    });
}

bool PulseVolume::withConnection(const Exchange& exchange) {
    const Clock::time_point now = Clock::now();
    // The quiet time starts at the clock's epoch, so the first call is not held back.
    if (loop_ == nullptr || now < quietUntil_)
        return false;
    const Clock::time_point deadline = now + timeLimit_;
    if (tryConnection(exchange, deadline))
        return true;
    // Only a call that used up its time starts the quiet period; a refused connection fails
    // quickly and may be tried again at once. With the defaults, a call that hangs from 0 to 250
    // ms makes calls fail at once until about 2250 ms.
    if (Clock::now() >= deadline)
        quietUntil_ = Clock::now() + quietTime_;
    return false;
}

bool PulseVolume::tryConnection(const Exchange& exchange, Clock::time_point deadline) {
    // The loop stands still between calls, so a context may still look ready here although its
    // server has gone. The exchange then finds out.
    if (context_ != nullptr && !contextUsable())
        disconnect();
    const bool kept = context_ != nullptr;
    if (!kept && !connect(deadline))
        return false;
    if (exchange(deadline))
        return true;
    // A connection that failed or timed out is not kept. A kept one may simply be stale: the
    // server restarted since the last call; one fresh attempt then still fits the deadline.
    const bool serverWentAway = !contextUsable();
    // The state had to be read before this line, because disconnect clears context_ and
    // contextUsable would then be false in every case.
    disconnect();
    if (!kept || !serverWentAway || !connect(deadline))
        return false;
    if (exchange(deadline))
        return true;
    disconnect();
    return false;
}

// Leaves context_ either ready or null, so a failed attempt needs no cleaning up by the caller.
bool PulseVolume::connect(Clock::time_point deadline) {
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Marlek Control");
    if (context_ == nullptr)
        return false;
    // Never start a server of our own: no server means no volume control, silently.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    // The context passes through several good states before it is ready, so the wait ends only at
    // ready, at a failed state or at the deadline. The check below tells these apart, which is why
    // the result is not used.
    iterateUntil(
        [this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadline);
    if (contextUsable())
        return true;
    disconnect();
    return false;
}

void PulseVolume::disconnect() {
    if (context_ == nullptr)
        return;
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

bool PulseVolume::contextUsable() const {
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// Takes over the caller's reference to `operation` and releases it on every path. Null, from a
// request that could not be made, counts as failure.
bool PulseVolume::await(pa_operation* operation, Clock::time_point deadline) {
    if (operation == nullptr)
        return false;
    iterateUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                 deadline);
    const pa_operation_state_t state = pa_operation_get_state(operation);
    // Cancelling guarantees the callback, which writes into the caller's frame, never runs late.
    if (state == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return state == PA_OPERATION_DONE;
}

bool PulseVolume::iterateUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    using std::chrono::microseconds;
    // The condition is tested before any waiting, so one already met succeeds even past the
    // deadline.
    while (!done()) {
        // Rounded up so that 300 ns left still counts as 1 µs. Rounding down would give up just
        // before the deadline, and withConnection might then not start the quiet time.
        const auto left = std::chrono::ceil<microseconds>(deadline - Clock::now());
        if (left <= microseconds::zero())
            return false;
        // These three steps make up one loop iteration; doing them separately allows a time limit
        // on the poll, in microseconds.
        if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 ||
            pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
            return false;
    }
    return true;
}

} // namespace volume
