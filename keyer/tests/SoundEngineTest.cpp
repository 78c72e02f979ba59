// The real engine on its silent clock: real keying thread, real timeline, no sound server.
#include "keyer/SoundEngine.h"
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/MorseTable.h"
#include "keyer/Timeline.h"
#include "keyer/brenoxex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using brenoxex::Exchange;
using Clock = std::chrono::steady_clock;

// When each symbol starts, by the engine's own clock.
class StartProbe final : public brenoxex::KeyingProbe {
public:
    void symbolStarts(std::uint8_t symbol, Clock::time_point heardAt) override {
        std::lock_guard lock(mutex);
        starts.push_back({symbol, heardAt});
    }
    struct Start {
        std::uint8_t symbol;
        Clock::time_point at;
    };
    std::vector<Start> taken() {
        std::lock_guard lock(mutex);
        return starts;
    }

private:
    std::mutex mutex;
    std::vector<Start> starts;
};

// Character and effective speed alike (raising the character speed leaves the effective one).
void setSpeed(double wpm) {
    ASSERT_EQ(_BrenoxSetKeyerValue("wpm", wpm), 1);
    ASSERT_EQ(_BrenoxSetKeyerValue("effective_wpm", wpm), 1);
}

void put(const std::string& text) {
    for (char c : text)
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(static_cast<unsigned char>(c)), 1);
}

// How long a symbol sounds from its first mark's start to its last mark's end, at the settings.
Clock::duration soundOf(char symbol) {
    brenoxex::Timeline timeline;
    const auto placed =
        timeline.place(static_cast<std::uint8_t>(symbol), Exchange::instance().keyerSettings());
    if (!placed || placed->count == 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        placed->marks[placed->count - 1].end - placed->marks[0].start));
}

class SilentKeying : public ::testing::Test {
protected:
    void SetUp() override {
        setSpeed(60); // short tests; the timing itself is the renderer's
        Exchange::instance().useEngine(
            std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{false, &probe}));
        result = _BrenoxExchangeInit(1);
    }
    // The held engine stops this one before the probe goes.
    void TearDown() override {
        brenoxex::holdKeying();
        setSpeed(20);
        ASSERT_EQ(_BrenoxSetKeyerValue("key_mode", 0), 1);
        ASSERT_EQ(_BrenoxSetKeyerValue("key_wpm", 20), 1);
    }

    // Reads the receive buffer until it holds `count` symbols (or 20 s pass). No symbol may
    // arrive before its sound has ended on the engine's clock.
    std::string receive(std::size_t count) {
        std::string received;
        const auto deadline = Clock::now() + 20s;
        while (received.size() < count && Clock::now() < deadline) {
            const int symbol = _BrenoxGetSymFromRxBuffer();
            const Clock::time_point now = Clock::now();
            if (symbol < 0) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            received.push_back(static_cast<char>(symbol));
            if (brenoxex::morse::kindOf(static_cast<std::uint8_t>(symbol)) ==
                brenoxex::morse::Kind::Keyed) {
                const auto started = startOf(received.back(), keyedBefore(received));
                EXPECT_TRUE(started) << "reported, never started: " << received;
                if (started) {
                    EXPECT_GE(now, *started + soundOf(received.back()))
                        << "reported before its sound ended: " << received;
                }
            }
        }
        return received;
    }

    // Which start of this symbol the n-th one is (the probe lists every start in order).
    std::size_t keyedBefore(const std::string& received) {
        return static_cast<std::size_t>(
            std::count(received.begin(), received.end() - 1, received.back()));
    }
    std::optional<Clock::time_point> startOf(char symbol, std::size_t nth) {
        for (const StartProbe::Start& start : probe.taken())
            if (start.symbol == static_cast<std::uint8_t>(symbol) && nth-- == 0)
                return start.at;
        return std::nullopt;
    }

    StartProbe probe;
    int result = -2;
};

TEST_F(SilentKeying, InitReportsSilence) { EXPECT_EQ(result, 0); }

TEST_F(SilentKeying, KeysInPutOrderAndFillsTheReceiveBufferInKeyedOrder) {
    const std::string text = "et\r\nte e";
    put(text);
    EXPECT_EQ(receive(text.size()), text);
    std::string started;
    for (const StartProbe::Start& start : probe.taken())
        started.push_back(static_cast<char>(start.symbol));
    EXPECT_EQ(started, "ette e"); // line breaks make no sound
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), -1);
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1);
}

TEST_F(SilentKeying, KeysOnTheExactTimelineByTheClock) {
    setSpeed(80);
    put("paris paris");
    EXPECT_EQ(receive(11), "paris paris");
    const std::vector<StartProbe::Start> starts = probe.taken();
    ASSERT_EQ(starts.size(), 11u);
    brenoxex::Timeline timeline;
    std::vector<double> ideal;
    for (char c : std::string("paris paris"))
        ideal.push_back(
            timeline.place(static_cast<std::uint8_t>(c), Exchange::instance().keyerSettings())
                ->start);
    // Characters start as the engine planned them: half an edge before each boundary, to the
    // sample. (A space starts on its boundary.)
    for (std::size_t i = 1; i < starts.size(); ++i) {
        if (starts[i].symbol == ' ')
            continue;
        const double planned = std::chrono::duration<double>(starts[i].at - starts[0].at).count();
        EXPECT_NEAR(planned, ideal[i] - ideal[0], 1.0 / brenoxex::kSampleRate) << i;
    }
}

TEST_F(SilentKeying, ASymbolTakenFromTheTransmitBufferIsNeverKeyed) {
    std::string text = "tei";
    put(text);
    const int taken = _BrenoxGetSymFromTxBuffer();
    ASSERT_NE(taken, -1) << "the engine takes one symbol at a time, not the whole buffer";
    text.erase(text.find(static_cast<char>(taken)), 1);
    EXPECT_EQ(receive(text.size()), text);
    EXPECT_EQ(probe.taken().size(), text.size());
    while (_BrenoxKeyerBusy() == 1)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1);
}

TEST_F(SilentKeying, UnknownCodesAreSkippedWithoutStallingTheQueue) {
    put("e");
    for (int code : {0x01, int{'#'}, 0xFF, 0x00, 0x80, int{'~'}, 0xDF, int{'\t'}})
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(code), 1);
    put("t");
    EXPECT_EQ(receive(2), "et");
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), -1);
    // An unknown code alone, the engine idle, is taken and dropped too.
    ASSERT_EQ(_BrenoxPutSymToTxBuffer('#'), 1);
    put("e");
    EXPECT_EQ(receive(1), "e");
    EXPECT_EQ(probe.taken().size(), 3u);
}

TEST_F(SilentKeying, AFullBufferDropsWithoutBlocking) {
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < Exchange::kCapacity + 1000; ++i)
        accepted += static_cast<std::size_t>(_BrenoxPutSymToTxBuffer('e'));
    EXPECT_GE(accepted, Exchange::kCapacity);
    EXPECT_EQ(_BrenoxPutSymToTxBuffer('e'), 0);
    std::size_t drained = 0;
    while (_BrenoxGetSymFromTxBuffer() != -1)
        ++drained;
    ASSERT_LE(drained, accepted);
    const std::size_t inFlight = accepted - drained;
    EXPECT_GE(inFlight, 1u);
    EXPECT_LE(inFlight, 1000u);
    EXPECT_EQ(receive(inFlight), std::string(inFlight, 'e'));
}

TEST_F(SilentKeying, APutIntoAnIdleEngineIsKeyed) {
    put("e");
    EXPECT_EQ(receive(1), "e");
    while (_BrenoxKeyerBusy() == 1)
        std::this_thread::sleep_for(2ms);
    put("t");
    EXPECT_EQ(receive(1), "t");
}

TEST_F(SilentKeying, BusyUntilTheLastMarkHasBeenHeard) {
    EXPECT_EQ(_BrenoxKeyerBusy(), 0);
    put("te");
    EXPECT_EQ(_BrenoxKeyerBusy(), 1);
    std::string received;
    while (received.size() < 2) {
        const int busy = _BrenoxKeyerBusy();
        const int symbol = _BrenoxGetSymFromRxBuffer();
        if (symbol >= 0) {
            received.push_back(static_cast<char>(symbol));
            continue;
        }
        ASSERT_EQ(busy, 1) << "idle before symbol " << received.size() << " was heard";
    }
    EXPECT_EQ(received, "te");
    EXPECT_EQ(_BrenoxKeyerBusy(), 0);
}

TEST_F(SilentKeying, StopEmptiesTheBufferAndEndsTheSoundingSymbol) {
    EXPECT_EQ(_BrenoxStop(), 0);
    setSpeed(5); // a long first character: it is still sounding at the stop
    put("0");
    setSpeed(60);
    put("eeee");
    while (probe.taken().empty())
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(_BrenoxStop(), 1);
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), -1);
    while (_BrenoxKeyerBusy() == 1)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1) << "a stopped symbol was reported";
    EXPECT_EQ(probe.taken().size(), 1u);
    EXPECT_EQ(_BrenoxStop(), 0);
    // Keying goes on with what is put next.
    put("t");
    EXPECT_EQ(receive(1), "t");
}

TEST_F(SilentKeying, ASettingChangeTakesEffectFromTheNextCharacter) {
    setSpeed(5);
    put("e");
    while (probe.taken().empty())
        std::this_thread::sleep_for(1ms);
    setSpeed(80); // while the first "e" sounds: the next ones are faster
    put("ee");
    EXPECT_EQ(receive(3), "eee");
    const std::vector<StartProbe::Start> starts = probe.taken();
    ASSERT_EQ(starts.size(), 3u);
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    // e at 5 WPM: a 240 ms dot and its 720 ms gap; then e at 80 WPM: 15 ms and 45 ms.
    EXPECT_NEAR(ms(starts[1].at - starts[0].at), 960.0, 0.1);
    EXPECT_NEAR(ms(starts[2].at - starts[1].at), 60.0, 0.1);
}

// ---------------------------------------------------------------------------------------------
// The learner's key, on the silent clock

struct Element {
    int kind;
    std::int32_t microseconds;
};

// The decoded characters, once `count` have come (or 20 s pass).
std::string keyed(std::size_t count) {
    std::string text;
    const auto deadline = Clock::now() + 20s;
    while (text.size() < count && Clock::now() < deadline) {
        const int symbol = _BrenoxGetSymFromKeyBuffer();
        if (symbol >= 0)
            text.push_back(static_cast<char>(symbol));
        else
            std::this_thread::sleep_for(2ms);
    }
    return text;
}

std::vector<Element> elements() {
    std::vector<Element> read;
    std::int32_t microseconds = -1;
    for (int kind = _BrenoxGetElementFromKeyBuffer(&microseconds); kind != -1;
         kind = _BrenoxGetElementFromKeyBuffer(&microseconds))
        read.push_back({kind, microseconds});
    return read;
}

// Keys the lines in turn, each from its time on (ms after the first), and returns the moments of
// the calls.
std::vector<Clock::time_point> keyLines(std::initializer_list<std::pair<int, int>> timeline) {
    std::vector<Clock::time_point> calls;
    const Clock::time_point start = Clock::now();
    for (const auto& [ms, lines] : timeline) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        calls.push_back(Clock::now());
        EXPECT_EQ(_BrenoxKeyLines(lines), 1);
    }
    return calls;
}

double microsecondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// A straight key: each element as long as the key was held or open, to the sample, and the
// character it makes.
TEST_F(SilentKeying, AStraightKeyIsDecodedWithItsElementsAsKeyed) {
    const auto calls = keyLines({{0, 1}, {100, 0}, {200, 1}, {500, 0}}); // A: .-
    EXPECT_EQ(keyed(2), "A ");
    const std::vector<Element> read = elements();
    ASSERT_GE(read.size(), 3u);
    const int kinds[] = {1, 3, 2}; // dit, space inside the character, dah
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].kind, kinds[i]) << i;
        // Stamped at the call: the key's thread may run later, the element's length holds.
        EXPECT_NEAR(read[i].microseconds, microsecondsBetween(calls[i], calls[i + 1]), 100) << i;
    }
}

// Paddles through the iambic keyer: its elements are its own, exact to the sample at key_wpm,
// however briefly the paddle was touched.
TEST_F(SilentKeying, APaddleKeysWholeElementsAtTheKeyersSpeed) {
    ASSERT_EQ(_BrenoxSetKeyerValue("key_mode", 1), 1);
    ASSERT_EQ(_BrenoxSetKeyerValue("key_wpm", 30), 1); // unit 40 ms
    keyLines({{0, 2}, {20, 0}});                       // a touch of the dah paddle
    EXPECT_EQ(keyed(2), "T ");
    const std::vector<Element> read = elements();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read[0].kind, 2);
    EXPECT_EQ(read[0].microseconds, 120000);
}

TEST_F(SilentKeying, KeyingBreaksIntoPracticeAsStopDoes) {
    setSpeed(5); // a long first character: it is still sounding when the key closes
    put("0");
    setSpeed(60);
    put("eeee");
    while (probe.taken().empty())
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(_BrenoxKeyLines(1), 1);
    while (_BrenoxGetSymFromTxBuffer() != -1 || _BrenoxKeyerBusy() == 1) {
        // Break-in empties the buffer; what is left in it is gone either way.
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1) << "a stopped symbol was reported";
    EXPECT_EQ(probe.taken().size(), 1u);
    ASSERT_EQ(_BrenoxKeyLines(0), 1);
    // Practice keys on with what is put next.
    put("t");
    EXPECT_EQ(receive(1), "t");
}

} // namespace
