// The cost of band conditions: 12,000 five-letter groups (about 12 hours of Morse at 20 WPM)
// rendered at 11025 Hz in blocks as the files and the live keyer render them, clean and with
// conditions on, each run in turn so that all meet the machine alike; the best of ROUNDS
// (default 5). Prints wall times and each one's ratio to clean; asserts nothing.
//   bench_conditions [ROUNDS]
#include "keyer/Conditions.h"
#include "keyer/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace brenoxex;

constexpr int kRate = 11025;

std::string groups(int count) {
    std::mt19937 random(14);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::string text;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < 5; ++j)
            text += static_cast<char>(letter(random));
        text += ' ';
    }
    return text;
}

// Seconds to render `text` with `settings`; `heard` keeps the work from being optimised away.
double renderSeconds(const std::string& text, const KeyerSettings& settings, double& heard) {
    const auto start = std::chrono::steady_clock::now();
    MorseRenderer renderer(kRate);
    Conditions conditions(kRate, 1);
    std::vector<float> block(4096);
    std::size_t next = 0;
    while (next < text.size() || renderer.renderedSamples() < renderer.endSample()) {
        while (next < text.size() &&
               renderer.endSample() < renderer.renderedSamples() + 4 * block.size())
            renderer.append(static_cast<std::uint8_t>(text[next++]), settings);
        renderer.render(block);
        conditions.process(block, settings);
        heard += block[block.size() / 2];
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Case {
    const char* name;
    KeyerSettings settings;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string text = groups(12000);
    KeyerSettings clean;
    KeyerSettings noiseAndFading;
    noiseAndFading.noiseSnrDb = 6;
    noiseAndFading.qsbDepth = 0.6;
    KeyerSettings everything = noiseAndFading;
    everything.qrmOffsetHz = 300;
    everything.qrmLevelDb = -6;
    const std::vector<Case> cases = {{"clean", clean},
                                     {"noise 6 dB, fading 0.6", noiseAndFading},
                                     {"noise, fading and QRM -6 dB", everything}};
    std::vector<double> best(cases.size(), 1e9);
    double heard = 0;
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
            best[i] = std::min(best[i], renderSeconds(text, cases[i].settings, heard));
    std::printf("Rendering 12,000 groups at %d Hz, best of %d rounds (checksum %g)\n", kRate,
                rounds, heard);
    for (std::size_t i = 0; i < cases.size(); ++i)
        std::printf("%-30s %7.3f s  %5.2fx clean%s\n", cases[i].name, best[i], best[i] / best[0],
                    i == 1 ? " (goal < 1.20)" : "");
}
