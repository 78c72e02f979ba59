#include "volume/VolumeBackend.h"

namespace volume {
namespace {

class UnavailableVolume final : public VolumeBackend {
public:
    std::optional<std::uint16_t> readMaster() override { return std::nullopt; }
    void writeMaster(std::uint16_t) override {}
    std::optional<WaveLevels> readWave() override { return std::nullopt; }
    void writeWave(std::uint32_t) override {}
};

} // namespace

std::unique_ptr<VolumeBackend> makeSystemVolumeBackend() {
    return std::make_unique<UnavailableVolume>();
}

} // namespace volume
