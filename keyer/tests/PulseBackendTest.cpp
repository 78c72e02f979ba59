// Run by tests/with-pulseaudio.sh against a PulseAudio server of its own with a null sink. Each
// test is a process of its own (the exchange starts once per process): see CMakeLists.txt.
#include "keyer/brenoxex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string run(const char* command) {
    std::string output;
    if (FILE* pipe = popen(command, "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// The server's playback streams include one of this process (the volume window finds the
// keyer's stream by the process id).
bool ownStreamPlays() {
    const std::string inputs = run("pactl list sink-inputs");
    return inputs.find("application.process.id = \"" + std::to_string(getpid()) + "\"") !=
           std::string::npos;
}

std::string receive(std::size_t count) {
    std::string received;
    const auto deadline = Clock::now() + 20s;
    while (received.size() < count && Clock::now() < deadline) {
        const int symbol = _BrenoxGetSymFromRxBuffer();
        if (symbol >= 0)
            received.push_back(static_cast<char>(symbol));
        else
            std::this_thread::sleep_for(2ms);
    }
    return received;
}

TEST(SoundServer, InitOpensThisProcesssStreamAndKeysThroughIt) {
    const auto before = Clock::now();
    const int result = _BrenoxExchangeInit(1);
    std::printf("init with the sound server took %.1f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    EXPECT_EQ(result, 1);
    // Right after init, as the program's start-up volume read does.
    EXPECT_TRUE(ownStreamPlays());
    _BrenoxSetKeyerValue("wpm", 40);
    for (char c : std::string("e t\r"))
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(c), 1);
    EXPECT_EQ(receive(4), "e t\r");
    EXPECT_EQ(_BrenoxKeyerBusy(), 0);
}

// Resumes the stopped server however the test ends.
struct Stopped {
    explicit Stopped(pid_t pid) : pid(pid) { kill(pid, SIGSTOP); }
    ~Stopped() { resume(); }
    void resume() {
        if (pid > 0)
            kill(pid, SIGCONT);
        pid = 0;
    }
    pid_t pid;
};

TEST(StoppedServer, InitReturnsAtOnceKeysSilentlyAndSoundsOnceTheServerAnswers) {
    const char* server = std::getenv("MARLEK_TEST_PULSE_PID");
    ASSERT_NE(server, nullptr) << "run through tests/with-pulseaudio.sh";
    Stopped stopped(static_cast<pid_t>(std::atoi(server)));
    // A server that accepts the connection and never answers: init must not wait for it.
    auto init = std::async(std::launch::async, [] { return _BrenoxExchangeInit(1); });
    ASSERT_EQ(init.wait_for(10s), std::future_status::ready) << "init waits for the server";
    EXPECT_EQ(init.get(), 0);
    _BrenoxSetKeyerValue("wpm", 40);
    ASSERT_EQ(_BrenoxPutSymToTxBuffer('e'), 1);
    EXPECT_EQ(receive(1), "e") << "no silent keying while the server hangs";

    stopped.resume();
    const auto deadline = Clock::now() + 20s;
    while (!ownStreamPlays() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ownStreamPlays()) << "the stream never opened after the server answered";
    for (char c : std::string("te"))
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(c), 1);
    EXPECT_EQ(receive(2), "te");
}

TEST(LostServer, KeysOnSilentlyWhenTheServerGoesAway) {
    const char* server = std::getenv("MARLEK_TEST_PULSE_PID");
    ASSERT_NE(server, nullptr) << "run through tests/with-pulseaudio.sh";
    ASSERT_EQ(_BrenoxExchangeInit(1), 1);
    _BrenoxSetKeyerValue("wpm", 40);
    ASSERT_EQ(_BrenoxPutSymToTxBuffer('e'), 1);
    EXPECT_EQ(receive(1), "e");
    ASSERT_EQ(kill(static_cast<pid_t>(std::atoi(server)), SIGKILL), 0);
    for (char c : std::string("te"))
        ASSERT_EQ(_BrenoxPutSymToTxBuffer(c), 1);
    EXPECT_EQ(receive(2), "te") << "keying stopped with the server";
    EXPECT_EQ(_BrenoxKeyerBusy(), 0);
}

} // namespace
