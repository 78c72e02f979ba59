// The process ends quickly and cleanly while the engine is keying: the exchange is a
// function-local static destroyed at exit while libcw's generator thread goes on running.
#include "keyer/brenoxex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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

std::string self;

TEST(Exit, EndsAtOnceWhileKeying) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string mode = "--key-and-leave";
    char* argv[] = {self.data(), mode.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::int64_t ended = monotonicNanos();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(printed.empty()) << "the child never saw a symbol keyed";
    const double exitMs = static_cast<double>(ended - std::stoll(printed)) / 1e6;
    std::printf("exit took %.1f ms\n", exitMs);
    // libcw's own generator stop sleeps a full second.
    EXPECT_LT(exitMs, 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--key-and-leave")
        return keyAndLeave();
    self = argv[0];
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
