#pragma once

#include "volume/VolumeBackend.h"

#include <chrono>
#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;

namespace volume {

// The volumes on a PulseAudio server (or PipeWire's PulseAudio service): the master volume is the
// default sink's, the wave volume that of this process's own playback streams.
//
// Runs on the caller's thread with its own main loop, iterated only inside a call. The connection
// is made at the first call and kept; each call, connecting included, gives up after `timeLimit`
// so that a missing or hung server never stalls the window for long. After a call that ran out of
// time, calls fail at once for `quietTime`: dragging a bar must not cost the limit at every step.
class PulseVolume final : public VolumeBackend {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{250};
    static constexpr std::chrono::milliseconds kDefaultQuietTime{2000};

    explicit PulseVolume(std::chrono::milliseconds timeLimit = kDefaultTimeLimit,
                         std::chrono::milliseconds quietTime = kDefaultQuietTime);
    ~PulseVolume() override;
    PulseVolume(const PulseVolume&) = delete;
    PulseVolume& operator=(const PulseVolume&) = delete;

    std::optional<std::uint16_t> readMaster() override;
    void writeMaster(std::uint16_t value) override;
    std::optional<WaveLevels> readWave() override;
    void writeWave(std::uint32_t word) override;

private:
    using Clock = std::chrono::steady_clock;
    // Sends requests on a ready context; returns false when the connection failed under it.
    using Exchange = std::function<bool(Clock::time_point deadline)>;

    // Runs `exchange` on a ready connection, reconnecting once if a kept connection turns out to
    // be dead (the server restarted since the last call).
    bool withConnection(const Exchange& exchange);
    bool tryConnection(const Exchange& exchange, Clock::time_point deadline);
    bool connect(Clock::time_point deadline);
    void disconnect();
    bool contextUsable() const;
    // Runs the main loop until `operation` is done; cancels it at the deadline.
    bool await(pa_operation* operation, Clock::time_point deadline);
    bool iterateUntil(const std::function<bool()>& done, Clock::time_point deadline);

    std::chrono::milliseconds timeLimit_;
    std::chrono::milliseconds quietTime_;
    Clock::time_point quietUntil_{};
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

} // namespace volume
