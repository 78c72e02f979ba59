/*
 * Asks the PulseAudio server for its outputs on a main loop of its own and waits for the answer on
 * the calling thread, up to a deadline. The loop first drives the connection to ready and then
 * sends one list request, whose callback gathers the answers into a Listing on the caller's stack.
 */
#include "keyerwindow/SoundSinks.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace keyerwindow {

namespace {

struct Listing {
    std::vector<SoundSink> sinks;
    bool done = false;
};

void onSink(pa_context*, const pa_sink_info* info, int last, void* listing) {
    auto& found = *static_cast<Listing*>(listing);
    // The callback runs once per sink with last at 0, then once more without a sink: positive at
    // the end, negative on failure.
    if (last != 0 || !info) {
        found.done = true;
        return;
    }
    found.sinks.push_back(
        {info->name ? info->name : "", info->description ? info->description : ""});
}

} // namespace

std::vector<SoundSink> listSoundSinks(std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Morse keyer window");
    Listing listing;
    bool asked = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (!listing.done && Clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                if (pa_operation* operation =
                        pa_context_get_sink_info_list(context, onSink, &listing))
                    pa_operation_unref(operation);
                asked = true;
            }
            // Wakes at least every 10 ms to look at the clock.
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            // The timeout is in microseconds: 3 ms left gives 3000, 2 s left is cut to 10000.
            pa_mainloop_prepare(loop,
                                static_cast<int>(std::clamp<long long>(left.count(), 0, 10000)));
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    // A list cut short by the deadline or a lost connection is dropped whole, not returned in
    // part.
    return listing.done ? listing.sinks : std::vector<SoundSink>{};
}

} // namespace keyerwindow
