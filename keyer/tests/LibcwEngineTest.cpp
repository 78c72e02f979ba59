// The real libcw engine on its silent backend: real generator thread, real Morse timing.
#include "keyer/LibcwEngine.h"
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/MorseTable.h"
#include "keyer/brenoxex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using brenoxex::Exchange;

class CountingListener final : public brenoxex::KeyListener {
public:
    void keyChanged(bool down) override {
        if (down)
            ++downs;
    }
    std::atomic<int> downs{0};
};

int marksOf(const std::string& text) {
    int marks = 0;
    for (char c : text)
        marks += static_cast<int>(brenoxex::morse::patternOf(static_cast<std::uint8_t>(c)).size());
    return marks;
}

void put(const std::string& text) {
    for (char c : text)
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(static_cast<unsigned char>(c)), 1);
}

class SilentKeying : public ::testing::Test {
protected:
    void SetUp() override {
        Exchange::instance().useEngine(
            std::make_unique<brenoxex::LibcwEngine>(brenoxex::LibcwOptions{false, &listener}));
        result = _BrenoxExchangeInit(1);
    }
    // The held engine detaches libcw before the listener goes.
    void TearDown() override { brenoxex::holdKeying(); }

    // Reads the receive buffer until it holds `count` symbols (or 20 s pass). Every symbol must
    // arrive after its marks were keyed: checked against the key-downs heard so far.
    std::string receive(std::size_t count) {
        std::string received;
        int marks = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
            const int symbol = _BrenoxGetSymFromRxBuffer();
            if (symbol < 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            received.push_back(static_cast<char>(symbol));
            marks += marksOf(std::string(1, static_cast<char>(symbol)));
            EXPECT_GE(listener.downs.load(), marks) << "reported before keyed: " << received;
        }
        return received;
    }

    CountingListener listener;
    int result = -2;
};

TEST_F(SilentKeying, InitReportsTheSilentBackend) { EXPECT_EQ(result, 0); }

TEST_F(SilentKeying, KeysInPutOrderAndFillsTheReceiveBufferInKeyedOrder) {
    const std::string text = "et\r\nte e";
    put(text);
    EXPECT_EQ(receive(text.size()), text);
    EXPECT_EQ(listener.downs.load(), marksOf(text));
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), -1);
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1);
}

TEST_F(SilentKeying, ASymbolTakenFromTheTransmitBufferIsNeverKeyed) {
    std::string text = "tei";
    put(text);
    const int taken = _BrenoxGetSymFromTxBuffer();
    ASSERT_NE(taken, -1) << "the engine takes one symbol at a time, not the whole buffer";
    text.erase(text.find(static_cast<char>(taken)), 1);
    EXPECT_EQ(receive(text.size()), text);
    EXPECT_EQ(listener.downs.load(), marksOf(text));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1);
}

TEST_F(SilentKeying, UnknownCodesAreSkippedWithoutStallingTheQueue) {
    put("e");
    for (int code : {0x01, int{'#'}, 0xFF, 0x00, 0x80, int{'~'}, 0xDF, int{'\t'}})
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(code), 1);
    put("t");
    EXPECT_EQ(receive(2), "et");
    EXPECT_EQ(listener.downs.load(), 2);
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), -1);
    // An unknown code alone, the engine idle, is taken and dropped too.
    ASSERT_EQ(_BrenoxPutSymToTxBuffer('#'), 1);
    put("e");
    EXPECT_EQ(receive(1), "e");
}

TEST_F(SilentKeying, AFullBufferDropsWithoutBlocking) {
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < Exchange::kCapacity + 1000; ++i)
        accepted += static_cast<std::size_t>(_BrenoxPutSymToTxBuffer('e'));
    // The engine takes a symbol each time one ends (every 240 ms for "e") while the loop runs.
    EXPECT_GE(accepted, Exchange::kCapacity);
    EXPECT_LE(accepted, Exchange::kCapacity + 10);
    EXPECT_EQ(_BrenoxPutSymToTxBuffer('e'), 0);
    std::size_t drained = 0;
    while (_BrenoxGetSymFromTxBuffer() != -1)
        ++drained;
    ASSERT_LE(drained, accepted);
    const std::size_t inFlight = accepted - drained;
    EXPECT_LE(inFlight, 10u);
    EXPECT_EQ(receive(inFlight), std::string(inFlight, 'e'));
    EXPECT_EQ(listener.downs.load(), static_cast<int>(inFlight));
}

TEST_F(SilentKeying, APutIntoAnIdleEngineIsKeyed) {
    put("e");
    EXPECT_EQ(receive(1), "e");
    // The engine is idle now: a new put is keyed without waiting for anything else.
    put("t");
    EXPECT_EQ(receive(1), "t");
    EXPECT_EQ(listener.downs.load(), 2);
}

} // namespace
