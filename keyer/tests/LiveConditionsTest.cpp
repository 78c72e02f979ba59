// The keyer and its band conditions as they are heard: the null sink's monitor of the server that
// tests/with-pulseaudio.sh starts is recorded while the keyer keys through it.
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
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr int kRate = 48000;
constexpr std::size_t kWindow = kRate / 50; // 20 ms

// The monitor of a null sink streams silence from the start, so the file grows once the recorder's
// stream is up.
void waitUntilRecording(const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error && size >= kWindow * sizeof(float))
            return;
        std::this_thread::sleep_for(5ms);
    }
}

// What the sink plays, recorded from its monitor by a recorder of its own.
class Recording {
public:
    Recording()
        : file_("/tmp/marlek-live-" + std::to_string(::getpid()) + ".raw"),
          recorder_({"parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=float32le",
                     "--rate=48000", "--channels=1", "--latency-msec=10", file_}) {
        waitUntilRecording(file_);
    }
    ~Recording() { std::remove(file_.c_str()); }

    // Samples recorded so far: what the sink played up to about now (the recorder's own latency
    // only makes this earlier).
    std::size_t samplesSoFar() const {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file_, error);
        return error ? 0 : static_cast<std::size_t>(size / sizeof(float));
    }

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

void waitUntilIdle() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (_BrenoxKeyerBusy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
}

// Records what the sink plays while `keying` runs, until the keyer is idle and `tail` has passed.
template <class Keying>
std::vector<float> recordWhile(Keying keying, std::chrono::milliseconds tail) {
    Recording recording;
    keying();
    waitUntilIdle();
    std::this_thread::sleep_for(tail);
    return recording.stop();
}

// Which 20 ms windows carry sound.
std::vector<bool> soundingWindows(const std::vector<float>& samples) {
    std::vector<bool> sounding;
    for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        double power = 0;
        for (std::size_t i = start; i < start + kWindow; ++i)
            power += double{samples[i]} * samples[i];
        sounding.push_back(std::sqrt(power / kWindow) > 0.01);
    }
    return sounding;
}

std::size_t longestRun(const std::vector<bool>& sounding) {
    std::size_t longest = 0, run = 0;
    for (bool on : sounding) {
        run = on ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

void key(const std::string& text) {
    for (char c : text)
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(c), 1);
}

struct Span {
    double startMs, lengthMs;
};

// The marks of a 700 Hz tone between their half-amplitude points, from the Teager-Kaiser
// estimate of its envelope (exact for a steady sine, close on slow edges).
std::vector<Span> marksOf(const std::vector<float>& x) {
    std::vector<double> envelope(x.size(), 0.0);
    for (std::size_t n = 1; n + 1 < x.size(); ++n)
        envelope[n] = std::sqrt(std::max(0.0, double{x[n]} * x[n] - double{x[n - 1]} * x[n + 1]));
    const double half = *std::max_element(envelope.begin(), envelope.end()) / 2;
    std::vector<Span> marks;
    bool on = false;
    double start = 0, previous = -half;
    for (std::size_t n = 1; n + 1 < x.size(); ++n) {
        const double level = envelope[n] - half;
        if ((previous < 0) != (level < 0)) {
            const double ms =
                (static_cast<double>(n - 1) + previous / (previous - level)) * 1000 / kRate;
            if (!on)
                start = ms;
            else
                marks.push_back({start, ms - start});
            on = !on;
        }
        previous = level;
    }
    return marks;
}

// Its stream has queued nothing but silence for a while: the first put's sound replaces that
// silence instead of waiting behind it, and the rest follows in the regular top-ups. Every mark
// and gap must come out whole and on the timeline, the seam included.
TEST(LiveKeying, APutIntoAnIdleKeyerSoundsWholeAndOnTheTimeline) {
    ASSERT_EQ(_BrenoxExchangeInit(1), 1);
    ASSERT_EQ(_BrenoxSetKeyerValue("noise_snr_db", std::nan("")), 1);
    while (_BrenoxGetSymFromRxBuffer() != -1) {
    }
    const std::vector<Span> marks = marksOf(recordWhile([] { key("paris"); }, 300ms));
    // 20 WPM: a unit of 60 ms. p .--.  a .-  r .-.  i ..  s ...
    const std::vector<int> units = {1, 3, 3, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(marks.size(), units.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_NEAR(marks[i].lengthMs, 60.0 * units[i], 0.1) << "mark " << i;
        if (i == 0)
            continue;
        const double gap = marks[i].startMs - marks[i - 1].startMs - marks[i - 1].lengthMs;
        const bool newLetter = i == 4 || i == 6 || i == 9 || i == 11;
        EXPECT_NEAR(gap, newLetter ? 180.0 : 60.0, 0.1) << "gap before mark " << i;
    }
    std::string received;
    for (int symbol; (symbol = _BrenoxGetSymFromRxBuffer()) != -1;)
        received += static_cast<char>(symbol);
    EXPECT_EQ(received, "paris");
}

TEST(LiveConditions, NoiseSoundsFromSwitchingOnToSwitchingOffKeyedOrNot) {
    ASSERT_EQ(_BrenoxExchangeInit(1), 1);
    // "e e": two dots 60 ms long, 480 ms apart at 20 WPM.
    const std::vector<bool> clean = soundingWindows(recordWhile([] { key("e e"); }, 300ms));
    ASSERT_GT(clean.size(), 20u);
    EXPECT_LE(longestRun(clean), 5u) << "a clean send sounds only while a dot sounds";

    Recording recording;
    std::this_thread::sleep_for(200ms); // the idle keyer's stream: silence
    const std::size_t switchedOn = recording.samplesSoFar();
    ASSERT_EQ(_BrenoxSetKeyerValue("noise_snr_db", 0), 1);
    std::this_thread::sleep_for(600ms); // nothing keyed
    key("e e");
    waitUntilIdle();
    std::this_thread::sleep_for(500ms);
    const std::size_t switchedOff = recording.samplesSoFar();
    ASSERT_EQ(_BrenoxSetKeyerValue("noise_snr_db", std::nan("")), 1);
    std::this_thread::sleep_for(600ms);
    const std::vector<bool> heard = soundingWindows(recording.stop());

    const std::size_t on = switchedOn / kWindow;
    const std::size_t off = switchedOff / kWindow;
    ASSERT_GT(heard.size(), off + 25);
    const auto firstNoise =
        std::find(heard.begin() + static_cast<std::ptrdiff_t>(on), heard.end(), true);
    std::printf("noise first heard in the 20 ms window starting %td ms after switching it on\n",
                (firstNoise - heard.begin() - static_cast<std::ptrdiff_t>(on)) * 20);
    for (std::size_t i = on - 5; i < on; ++i)
        EXPECT_FALSE(heard[i]) << "silence before the noise, window " << i;
    // Five 20 ms windows from the switch: the noise is heard within the first 100 ms.
    const std::vector<bool> first(heard.begin() + static_cast<std::ptrdiff_t>(on),
                                  heard.begin() + static_cast<std::ptrdiff_t>(on + 5));
    EXPECT_GE(std::count(first.begin(), first.end(), true), 1)
        << "no noise within 100 ms of switching it on";
    const std::vector<bool> between(heard.begin() + static_cast<std::ptrdiff_t>(on + 5),
                                    heard.begin() + static_cast<std::ptrdiff_t>(off));
    EXPECT_EQ(longestRun(between), between.size())
        << "the noise sounds without a break, before, through and after the send";
    for (std::size_t i = heard.size() - 10; i < heard.size(); ++i)
        EXPECT_FALSE(heard[i]) << "the band has faded out after switching off, window " << i;
}

} // namespace
