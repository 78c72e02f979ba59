// marlek-cw's command line from any arguments (NUL-separated bytes): either an error that says
// what is wrong, or options every one of which lies in its range.
#include "cli/Options.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool keyerInRange(const brenoxex::KeyerSettings& keyer) {
    const auto within = [](double value, double low, double high) {
        return value >= low && value <= high;
    };
    const auto offOr = [&](double value, double low, double high) {
        return std::isnan(value) || within(value, low, high);
    };
    return within(keyer.wpm, 5, 80) && within(keyer.effectiveWpm, 5, keyer.wpm) &&
           within(keyer.toneHz, 300, 1500) && within(keyer.riseMs, 1, 15) &&
           offOr(keyer.noiseSnrDb, -10, 30) && within(keyer.noiseBandwidthHz, 100, 3000) &&
           within(keyer.qsbDepth, 0, 1) && within(keyer.qsbPeriodS, 2, 30) &&
           within(std::fabs(keyer.qrmOffsetHz), 50, 1000) && offOr(keyer.qrmLevelDb, -30, 10);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    const cli::Parsed parsed = cli::parseArguments(arguments);
    if (!parsed.options) {
        if (parsed.error.empty())
            std::abort();
        return 0;
    }
    const cli::Options& options = *parsed.options;
    if (options.help)
        return 0;
    const audiofile::SoundOptions& sound = options.sound;
    const bool splitFits =
        sound.splitMinutes == 0 || (sound.splitMinutes >= 1.0 / 60 && sound.splitMinutes <= 1440);
    // (An empty FILE is taken as a name: opening it fails, and the run says so.)
    if (options.output.empty() || sound.sampleRate < 8000 || sound.sampleRate > 192000 ||
        sound.bitrateKbps < 0 || sound.bitrateKbps > 320 || !splitFits ||
        !keyerInRange(sound.keyer))
        std::abort();
    return 0;
}
