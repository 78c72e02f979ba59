#pragma once

#include "volume/VolumeBackend.h"

#include <string>
#include <vector>

// Volumes held in memory. Reads answer what was set (nothing for an unreadable volume); writes
// are recorded, and every call is logged in order.
class FakeVolume final : public volume::VolumeBackend {
public:
    std::optional<std::uint16_t> master;
    std::optional<volume::WaveLevels> wave;
    std::vector<std::uint16_t> masterWrites;
    std::vector<std::uint32_t> waveWrites;
    std::vector<std::string> calls;

    std::optional<std::uint16_t> readMaster() override {
        calls.emplace_back("readMaster");
        return master;
    }
    void writeMaster(std::uint16_t value) override {
        calls.emplace_back("writeMaster");
        masterWrites.push_back(value);
    }
    std::optional<volume::WaveLevels> readWave() override {
        calls.emplace_back("readWave");
        return wave;
    }
    void writeWave(std::uint32_t word) override {
        calls.emplace_back("writeWave");
        waveWrites.push_back(word);
    }
};
