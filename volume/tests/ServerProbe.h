#pragma once

// Looks at the test's PulseAudio server from outside the program, through `pactl`, and makes
// playback streams for the program's volume to act on.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct pa_simple;

namespace probe {

// Channel name ("mono", "front-left" …) → the server's raw volume (65536 = 100 %).
using ChannelVolumes = std::map<std::string, std::uint32_t>;

struct StreamVolume {
    std::uint32_t index = 0;
    ChannelVolumes volume;
};

// Runs `pactl` with `arguments`; false when it fails.
bool pactl(const std::string& arguments);
ChannelVolumes defaultSinkVolume();
// The playback streams of process `pid`, in the server's order.
std::vector<StreamVolume> streamsOf(pid_t pid);
std::vector<StreamVolume> ownStreams();
// Sets the volume of every stream of this process, e.g. "32769 16384".
bool setOwnStreamVolumes(const std::string& volumes);
bool serverAnswers();

// A playback stream of this process on the default sink, as the keyer's tone is; it stays while
// the object lives, playing nothing.
class PlaybackStream {
public:
    explicit PlaybackStream(int channels);
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;
    bool connected() const { return stream_ != nullptr; }

private:
    pa_simple* stream_ = nullptr;
};

void pause50ms();

// Polls `condition` every 50 ms for up to a minute, generous for a loaded machine.
template <class Condition> bool eventually(Condition condition) {
    for (int attempt = 0; attempt < 1200; ++attempt) {
        if (condition())
            return true;
        pause50ms();
    }
    return condition();
}

} // namespace probe
