// The learner's key as it is heard: the null sink's monitor of the server that
// tests/with-pulseaudio.sh starts is recorded while the key is keyed.
#include "keyer/brenoxex.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numbers>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr double kRate = 48000;
constexpr double kToneHz = 700;

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// The server's playback streams of this process, as "pactl list sink-inputs" shows them.
std::string ownInputs() {
    const std::string all = run("pactl list sink-inputs");
    std::string own;
    std::size_t start = 0;
    const std::string pid = "application.process.id = \"" + std::to_string(getpid()) + "\"";
    while ((start = all.find("Sink Input #", start)) != std::string::npos) {
        const std::size_t end = all.find("Sink Input #", start + 1);
        const std::string input = all.substr(start, end - start);
        if (input.find(pid) != std::string::npos)
            own += input;
        start = end;
    }
    return own;
}

bool waitUntil(auto condition) {
    const auto deadline = Clock::now() + 20s;
    while (!condition() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return condition();
}

// The keyer started, its sidetone stream playing.
void startSidetone() {
    ASSERT_EQ(_BrenoxExchangeInit(1), 1);
    ASSERT_EQ(_BrenoxKeyLines(0), 1); // the sidetone's stream opens at the key's first use
    ASSERT_TRUE(waitUntil([] { return ownInputs().find("Sidetone") != std::string::npos; }))
        << ownInputs();
}

// What the sink plays from now until stop().
class Recording {
public:
    Recording()
        : file_("/tmp/marlek-sidetone-" + std::to_string(::getpid()) + ".raw"),
          recorder_({"parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=float32le",
                     "--rate=48000", "--channels=1", "--latency-msec=10", file_}) {
        waitUntil([this] {
            std::error_code error;
            return std::filesystem::file_size(file_, error) >= 4800 * sizeof(float) && !error;
        });
    }
    ~Recording() { std::remove(file_.c_str()); }

    std::vector<float> stop() {
        ::kill(recorder_.pid(), SIGINT);
        recorder_.wait();
        std::ifstream in(file_, std::ios::binary);
        std::vector<float> samples;
        float sample = 0;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
            samples.push_back(sample);
        return samples;
    }

private:
    std::string file_;
    ChildProcess recorder_;
};

// The tone's marks, by the half-amplitude crossings of its envelope (Teager-Kaiser estimate), in
// seconds from the recording's start.
std::vector<std::pair<double, double>> marksOf(const std::vector<float>& x, double half) {
    const double sinOmega = std::sin(2 * std::numbers::pi * kToneHz / kRate);
    std::vector<std::pair<double, double>> marks;
    double previous = 0;
    double start = 0;
    bool on = false;
    for (std::size_t n = 1; n + 1 < x.size(); ++n) {
        const double envelope =
            std::sqrt(std::max(0.0, double{x[n]} * x[n] - double{x[n - 1]} * x[n + 1])) / sinOmega;
        const double a = previous - half;
        const double b = envelope - half;
        previous = envelope;
        if ((a < 0) == (b < 0))
            continue;
        const double t = (static_cast<double>(n - 1) + a / (a - b)) / kRate;
        if (b >= 0 && !on) {
            start = t;
            on = true;
        } else if (b < 0 && on) {
            marks.emplace_back(start, t);
            on = false;
        }
    }
    return marks;
}

TEST(Sidetone, SoundsWhileTheKeyIsClosedWithItsEdgesWhereTheKeysAre) {
    startSidetone();
    Recording recording;
    std::this_thread::sleep_for(200ms);
    std::vector<Clock::time_point> calls;
    const Clock::time_point start = Clock::now();
    for (const auto& [ms, lines] : {std::pair{0, 1}, {150, 0}, {300, 1}, {750, 0}}) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        calls.push_back(Clock::now());
        ASSERT_EQ(_BrenoxKeyLines(lines), 1);
    }
    std::this_thread::sleep_for(300ms);
    const std::vector<float> heard = recording.stop();

    const float peak = std::fabs(*std::max_element(
        heard.begin(), heard.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    ASSERT_GT(peak, 0.1f) << "no sidetone heard";
    const auto marks = marksOf(heard, peak / 2);
    ASSERT_EQ(marks.size(), 2u);
    const double edges[] = {marks[0].first, marks[0].second, marks[1].first, marks[1].second};
    // Each change is heard as soon as the server can take it, by the stream's timing estimate: the
    // keyer's wake-up and that estimate may move an edge by a millisecond or two on a busy
    // machine, nothing more.
    for (std::size_t i = 1; i < 4; ++i) {
        const double keyed = std::chrono::duration<double>(calls[i] - calls[i - 1]).count();
        EXPECT_NEAR(edges[i] - edges[i - 1], keyed, 0.005)
            << "between edges " << i - 1 << " and " << i;
    }
    // Between the marks: silence.
    const auto between = static_cast<std::size_t>((marks[0].second + 0.02) * kRate);
    const auto until = static_cast<std::size_t>((marks[1].first - 0.02) * kRate);
    for (std::size_t n = between; n < until; ++n)
        ASSERT_EQ(heard[n], 0.0f) << "at " << static_cast<double>(n) / kRate << " s";
}

// Both streams go to the sink asked for (a radio's sound interface, here a second null sink),
// and back to the default.
TEST(Sidetone, TheKeyersSoundMovesToTheOutputDeviceChosen) {
    startSidetone();
    ASSERT_NE(run("pactl load-module module-null-sink sink_name=radio_codec"), "");
    const std::string listed = run("pactl list short sinks");
    const std::size_t line = listed.rfind('\n', listed.find("radio_codec"));
    const std::string radio = listed.substr(line == std::string::npos ? 0 : line + 1,
                                            listed.find('\t', line + 1) - line - 1);
    // How many of this process's streams play through the radio's sink.
    const auto onRadio = [&radio] {
        const std::string inputs = ownInputs();
        std::size_t count = 0;
        for (std::size_t at = inputs.find("\tSink: "); at != std::string::npos;
             at = inputs.find("\tSink: ", at + 1))
            count += inputs.substr(at + 7, inputs.find('\n', at) - at - 7) == radio ? 1 : 0;
        return count;
    };
    EXPECT_EQ(_BrenoxSetOutputDevice("radio_codec"), 1);
    EXPECT_TRUE(waitUntil([&] { return onRadio() == 2; })) << ownInputs();
    EXPECT_EQ(_BrenoxSetOutputDevice("no_such_sink"), 0);
    EXPECT_EQ(onRadio(), 2u) << "a refused device moved the sound";
    EXPECT_EQ(_BrenoxSetOutputDevice(nullptr), 1);
    EXPECT_TRUE(waitUntil([&] { return onRadio() == 0; })) << ownInputs();
}

} // namespace
