// The PulseAudio backend where no server answers: every read is empty and every write is lost,
// silently, within the time limit.
#include "volume/PulseVolume.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace std::chrono_literals;

namespace {

// Every test works in a scratch directory of its own and names a socket there through
// PULSE_SERVER. The variable belongs to the whole process, so it has to be set before a backend
// connects and is removed again in TearDown.
class PulseVolumeWithoutServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/marlek-no-server-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
    }
    void TearDown() override {
        if (listener >= 0)
            close(listener);
        std::filesystem::remove_all(scratch);
        unsetenv("PULSE_SERVER");
    }

    void pointAt(const std::filesystem::path& socket) {
        ASSERT_EQ(setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1), 0);
    }

    // A socket that takes connections into its backlog and never says a word, as a hung server.
    void listenSilently(const std::filesystem::path& socketPath) {
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must leave room for its terminating zero, which the zeroed `address` already
        // holds.
        ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
        socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The kernel completes connections into this queue without an accept. Its 16 places hold
        // the eight that the test below expects.
        ASSERT_EQ(listen(listener, 16), 0);
    }

    // The connections the silent server has been offered so far.
    int connectionsOffered() {
        int offered = 0;
        while (true) {
            // SOCK_NONBLOCK applies to the accepted connection, not to `listener`. The listener
            // itself must be non-blocking, or this call would hang once the queue is empty.
            const int connection = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
            if (connection < 0)
                return offered;
            close(connection);
            ++offered;
        }
    }

    static void expectSilence(volume::PulseVolume& volumes) {
        // The second round meets a backend that has already failed once.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(volumes.readMaster(), std::nullopt);
            EXPECT_EQ(volumes.readWave(), std::nullopt);
            volumes.writeMaster(0);
            volumes.writeWave(0xFFFFFFFFu);
        }
    }

    std::filesystem::path scratch;
    int listener = -1;
};

TEST_F(PulseVolumeWithoutServerTest, NoServerMeansNoVolumes) {
    pointAt(scratch / "native");
    volume::PulseVolume volumes;
    expectSilence(volumes);
}

// expectSilence makes eight calls, two rounds of four. With no quiet time each call tries again,
// giving 8 connections; with an hour's quiet only the first call connects, giving 1.
TEST_F(PulseVolumeWithoutServerTest, AServerThatNeverAnswersIsGivenUpAndLeftAloneForAWhile) {
    pointAt(scratch / "native");
    listenSilently(scratch / "native");
    ASSERT_EQ(fcntl(listener, F_SETFL, O_NONBLOCK), 0);
    const struct {
        std::chrono::milliseconds quietTime;
        int connections;
    } cases[] = {{0ms, 8}, {1h, 1}};
    for (const auto& c : cases) {
        // A new backend for each case starts with no failure remembered, and connectionsOffered()
        // empties the queue, so the counts do not mix.
        volume::PulseVolume volumes(100ms, c.quietTime);
        expectSilence(volumes);
        EXPECT_EQ(connectionsOffered(), c.connections) << "quiet for " << c.quietTime.count();
    }
}

} // namespace
