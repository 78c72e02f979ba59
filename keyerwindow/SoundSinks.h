#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace keyerwindow {

// One of the sound server's outputs: its name for the keyer, its description for people.
struct SoundSink {
    std::string name;
    std::string description;
};

// The sound server's sinks (PulseAudio, or PipeWire's PulseAudio service), in its order; none when
// no server answers within `limit` (a server that accepts the connection and never answers must
// not hold the window up).
std::vector<SoundSink> listSoundSinks(std::chrono::milliseconds limit);

} // namespace keyerwindow
