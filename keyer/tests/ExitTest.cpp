// The process ends quickly and cleanly while the engine is keying, and while other threads are
// still calling the library: the exchange must outlive all of them.
#include "keyer/brenoxex.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The child: keys a few symbols and returns from main in the middle of them.
int keyAndLeave() {
    _BrenoxExchangeInit(1);
    for (char c : std::string("eeeeeeee"))
        _BrenoxPutSymToTxBuffer(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (_BrenoxGetSymFromRxBuffer() == -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::printf("%lld\n", static_cast<long long>(monotonicNanos()));
    std::fflush(stdout);
    return 0;
}

// The child: threads call every function of the library in a loop while main returns.
int callWhileLeaving() {
    _BrenoxExchangeInit(1);
    _BrenoxSetKeyerValue("wpm", 80);
    std::atomic<int> running{0};
    for (int t = 0; t < 4; ++t) {
        std::thread([t, &running] {
            ++running;
            for (unsigned i = 0;; ++i) {
                _BrenoxPutSymToTxBuffer("e t\r#"[(i + t) % 5]);
                _BrenoxGetSymFromRxBuffer();
                _BrenoxKeyerBusy();
                _BrenoxSetKeyerValue("tone_hz", 600 + (i % 100));
                _BrenoxGetKeyerValue("rise_ms");
                if (i % 1000 == 999) {
                    _BrenoxGetSymFromTxBuffer();
                    _BrenoxStop();
                }
            }
        }).detach();
    }
    while (running.load() < 4)
        std::this_thread::yield();
    std::this_thread::yield();
    return 0;
}

std::string self;

// Runs this program again in `mode`; returns its wait status, its output in `printed`.
int runChild(const char* mode, std::string& printed) {
    ChildOptions options;
    options.captureOutput = true;
    ChildProcess child({self, mode}, options);
    if (!child.started())
        return -1;
    printed = child.readOutput();
    return child.wait();
}

TEST(Exit, SurvivesThreadsStillCallingTheLibrary) {
    for (int run = 0; run < 10; ++run) {
        std::string printed;
        const int status = runChild("--call-while-leaving", printed);
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": status " << status
                                       << (WIFSIGNALED(status) ? " (killed by a signal)" : "");
        EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

TEST(Exit, EndsAtOnceWhileKeying) {
    std::string printed;
    const int status = runChild("--key-and-leave", printed);
    const std::int64_t ended = monotonicNanos();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(printed.empty()) << "the child never saw a symbol keyed";
    const double exitMs = static_cast<double>(ended - std::stoll(printed)) / 1e6;
    std::printf("exit took %.1f ms\n", exitMs);
    // Nothing to wait for at exit: the keyer's threads end with the process.
    EXPECT_LT(exitMs, 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--key-and-leave")
        return keyAndLeave();
    if (argc > 1 && std::string(argv[1]) == "--call-while-leaving")
        return callWhileLeaving();
    self = argv[0];
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
