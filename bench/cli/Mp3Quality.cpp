// How close the decoded MP3 comes to the keyed sound at LAME's qualities 7 (what marlek-cw uses),
// 5 and 2, and what each costs: a practice text rendered as marlek-cw renders it, clean and in
// band noise, encoded by the program's own MP3 writer, decoded through libsndfile (which trims
// the delay and padding the writer's tag gives), and compared sample by sample with the WAV.
// Run by hand: build-dir/bench/cli/bench_mp3_quality
#include "audiofile/Mp3Writer.h"
#include "audiofile/SoundFile.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<float> readBack(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> samples(static_cast<std::size_t>(file ? info.frames : 0));
    if (file) {
        sf_read_float(file, samples.data(), info.frames);
        sf_close(file);
    }
    return samples;
}

// The decoded file against the WAV: the signal-to-error ratio in dB after the codec's own gain,
// over the whole file and over the keyed marks only (where the tone sounds).
struct Closeness {
    double wholeDb = 0;
    double marksDb = 0;
};

Closeness closeness(const std::vector<float>& wav, const std::vector<float>& decoded) {
    double both = 0, wavPower = 0;
    for (std::size_t i = 0; i < wav.size(); ++i) {
        both += double{wav[i]} * decoded[i];
        wavPower += double{wav[i]} * wav[i];
    }
    const double gain = both / wavPower;
    double error = 0, markPower = 0, markError = 0;
    for (std::size_t i = 0; i < wav.size(); ++i) {
        const double left = decoded[i] - gain * wav[i];
        error += left * left;
        if (std::fabs(wav[i]) > 0.05) {
            markPower += double{wav[i]} * wav[i];
            markError += left * left;
        }
    }
    return {10 * std::log10(wavPower / error), 10 * std::log10(markPower / markError)};
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mp3-quality-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "cq de dl1abc = ur rst 599 qth kiel = ";
    std::printf("%-28s %7s %10s %10s %8s\n", "sound", "quality", "whole dB", "marks dB", "CPU s");
    for (const auto& [rate, kbps] : {std::pair{11025, 16}, std::pair{22050, 32}}) {
        for (const double snr : {double{NAN}, 6.0}) {
            audiofile::SoundOptions options;
            options.sampleRate = rate;
            options.keyer.noiseSnrDb = snr;
            const std::string wavPath = (folder / "keyed.wav").string();
            audiofile::SymbolList symbols(std::vector<std::uint8_t>(text.begin(), text.end()));
            audiofile::writeSound(symbols, wavPath, options);
            const std::vector<float> wav = readBack(wavPath);
            for (const int quality : {7, 5, 2}) {
                const std::string mp3Path = (folder / "keyed.mp3").string();
                audiofile::Mp3Settings settings;
                settings.sampleRate = rate;
                settings.kbps = kbps;
                settings.quality = quality;
                const int descriptor = ::open(mp3Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                const auto start = std::clock();
                audiofile::Mp3Writer writer(descriptor, mp3Path, settings);
                writer.write(wav);
                writer.finish();
                const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
                const std::vector<float> decoded = readBack(mp3Path);
                char sound[64];
                std::snprintf(sound, sizeof sound, "%d Hz %d kbit/s %s", rate, kbps,
                              std::isnan(snr) ? "clean" : "noise 6 dB");
                if (decoded.size() != wav.size()) {
                    std::printf("%-28s %7d decoded %zu samples of %zu\n", sound, quality,
                                decoded.size(), wav.size());
                    continue;
                }
                const Closeness close = closeness(wav, decoded);
                std::printf("%-28s %7d %10.1f %10.1f %8.2f\n", sound, quality, close.wholeDb,
                            close.marksDb, cpu);
            }
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
