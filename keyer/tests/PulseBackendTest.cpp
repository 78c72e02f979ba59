// Run by tests/with-pulseaudio.sh against a PulseAudio server of its own with a null sink.
#include "keyer/brenoxex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(SoundServer, InitPicksTheAudibleBackendAndKeysThroughIt) {
    const auto before = std::chrono::steady_clock::now();
    const int result = _BrenoxExchangeInit(1);
    const auto initMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before);
    std::printf("init with the sound server took %.1f ms\n", initMs.count());
    EXPECT_EQ(result, 1);
    // A PulseAudio stream takes a second or two to start playing: the first symbol waits for it.
    ASSERT_EQ(_BrenoxPutSymToTxBuffer('e'), 1);
    int received = -1;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((received = _BrenoxGetSymFromRxBuffer()) == -1 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(received, 'e');
}

} // namespace
