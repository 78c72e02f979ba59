#pragma once

#include "volume/VolumeBackend.h"

// A sound server that never answers: every read fails and every write is lost. For window tests
// that are not about volume.
class SilentVolume final : public volume::VolumeBackend {
public:
    std::optional<std::uint16_t> readMaster() override { return std::nullopt; }
    void writeMaster(std::uint16_t) override {}
    std::optional<volume::WaveLevels> readWave() override { return std::nullopt; }
    void writeWave(std::uint32_t) override {}
};
