#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace volume {

// The wave-output volume's two 16-bit levels.
struct WaveLevels {
    std::uint16_t left = 0;
    std::uint16_t right = 0;
};

// Where the master volume (the computer's main output) and the wave-output volume (this
// program's own sound) are read and written. Every failure is silent.
class VolumeBackend {
public:
    virtual ~VolumeBackend() = default;
    // 0 … 65535, or nothing when it cannot be read.
    virtual std::optional<std::uint16_t> readMaster() = 0;
    virtual void writeMaster(std::uint16_t value) = 0;
    virtual std::optional<WaveLevels> readWave() = 0;
    // The left level in the low 16 bits, the right level in the high 16 bits.
    virtual void writeWave(std::uint32_t word) = 0;
};

// The sound server's volumes.
std::unique_ptr<VolumeBackend> makeSystemVolumeBackend();

} // namespace volume
