// The PulseAudio backend against a real server with a null sink (started by with-pulseaudio.sh),
// checked from outside through pactl.
#include "volume/PulseVolume.h"
#include "tests/support/ChildProcess.h"
#include "volume/tests/ServerProbe.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

using namespace std::chrono_literals;
using probe::ChannelVolumes;

namespace {

// A limit no request reaches on a loaded machine: these tests are about results, not speed.
constexpr auto kPatient = 20s;

// The result is a map keyed by channel name, so a comparison checks which side has which level and
// also that no other channel is present.
const ChannelVolumes stereo(std::uint32_t left, std::uint32_t right) {
    return {{"front-left", left}, {"front-right", right}};
}

// Each test gets its own `volumes`, made before SetUp runs, so no connection is carried over from
// the test before. All tests share one server, though, and what they set there outlasts them.
class PulseVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip ends SetUp and keeps the test body from running, so without the script's server
        // nobody's real sink is changed.
        if (std::getenv("MARLEK_TEST_PULSE_PID") == nullptr)
            GTEST_SKIP() << "needs the server of with-pulseaudio.sh";
        // One number sets all channels, so this gives each test full volume and also undoes a
        // balance left by an earlier one.
        ASSERT_TRUE(probe::pactl("set-sink-volume @DEFAULT_SINK@ 65536"));
    }
    volume::PulseVolume volumes{kPatient};
};

// The server's 65536 steps are scaled by 65535/65536 and rounded: 16384 gives 16383.75, so 16384.
// Volumes above 100 %, such as 98304, are held at 65535. With unequal channels the louder one
// counts: 39322 gives 39321.4, so 39321.
TEST_F(PulseVolumeTest, ReadsTheDefaultSinkOnTheProgramsScale) {
    const struct {
        const char* serverVolumes;
        std::uint16_t expected;
    } cases[] = {{"0", 0},         {"16384", 16384}, {"32768", 32768},
                 {"65536", 65535}, {"98304", 65535}, {"19661 39322", 39321}};
    for (const auto& c : cases) {
        ASSERT_TRUE(probe::pactl(std::string("set-sink-volume @DEFAULT_SINK@ ") + c.serverVolumes));
        EXPECT_EQ(volumes.readMaster(), c.expected) << c.serverVolumes;
    }
}

// Writing scales by 65536/65535: 32896 becomes 32896.502, so 32897. The sink has equal channels up
// to the last step, which sets 16384 and 32768. A write of full volume then raises the louder
// channel to 65536 and the other in proportion, to 32768.
TEST_F(PulseVolumeTest, WritesTheDefaultSinkKeepingItsBalance) {
    volumes.writeMaster(32896);
    EXPECT_EQ(probe::defaultSinkVolume(), stereo(32897, 32897));
    volumes.writeMaster(0);
    EXPECT_EQ(probe::defaultSinkVolume(), stereo(0, 0));
    ASSERT_TRUE(probe::pactl("set-sink-volume @DEFAULT_SINK@ 16384 32768"));
    volumes.writeMaster(65535);
    EXPECT_EQ(probe::defaultSinkVolume(), stereo(32768, 65536));
}

TEST_F(PulseVolumeTest, WithoutAStreamOfItsOwnTheWaveIsUnreadableAndWritesTouchNothing) {
    ChildProcess other({"pacat", "--playback", "/dev/zero"});
    ASSERT_GT(other.pid(), 0);
    // The process runs before its stream exists on the server, and front() below needs a list that
    // is not empty.
    ASSERT_TRUE(probe::eventually([&] { return !probe::streamsOf(other.pid()).empty(); }));
    ASSERT_TRUE(probe::pactl("set-sink-input-volume " +
                             std::to_string(probe::streamsOf(other.pid()).front().index) +
                             " 20000"));
    EXPECT_EQ(volumes.readWave(), std::nullopt);
    // Full volume differs from the 20000 set above, so a write that reached the other process's
    // stream would show.
    volumes.writeWave(0xFFFFFFFFu);
    EXPECT_EQ(probe::streamsOf(other.pid()).front().volume,
              (ChannelVolumes{{"front-left", 20000}, {"front-right", 20000}}));
    EXPECT_EQ(probe::defaultSinkVolume(), stereo(65536, 65536));
}

TEST_F(PulseVolumeTest, ReadsAndWritesTheLevelsOfItsOwnStereoStream) {
    probe::PlaybackStream tone(2);
    ASSERT_TRUE(tone.connected());
    // The first number is the left channel. 32769 × 65535 / 65536 is just under 32768.5 and reads
    // as 0x8000; 16384 reads as 0x4000.
    ASSERT_TRUE(probe::setOwnStreamVolumes("32769 16384"));
    const std::optional<volume::WaveLevels> levels = volumes.readWave();
    ASSERT_TRUE(levels.has_value());
    EXPECT_EQ(levels->left, 0x8000);
    EXPECT_EQ(levels->right, 0x4000);

    volumes.writeWave(0x40004000u);
    EXPECT_EQ(probe::ownStreams().front().volume, stereo(16384, 16384));
    // The low half of the word is the left level and the high half the right. 0x8000 scales to
    // slightly over 32768.5, hence 32769 on the server.
    volumes.writeWave(0x40008000u);
    EXPECT_EQ(probe::ownStreams().front().volume, stereo(32769, 16384));
    // The sink itself is left alone.
    EXPECT_EQ(probe::defaultSinkVolume(), stereo(65536, 65536));
}

// A single channel is reported as both left and right, so callers need no special case for mono.
TEST_F(PulseVolumeTest, AMonoStreamHasOneLevelForBothSides) {
    probe::PlaybackStream tone(1);
    ASSERT_TRUE(tone.connected());
    ASSERT_TRUE(probe::setOwnStreamVolumes("16384"));
    const std::optional<volume::WaveLevels> levels = volumes.readWave();
    ASSERT_TRUE(levels.has_value());
    EXPECT_EQ(levels->left, 16384);
    EXPECT_EQ(levels->right, 16384);
    // One level: the louder of the two sides.
    volumes.writeWave(0x40008000u);
    EXPECT_EQ(probe::ownStreams().front().volume, (ChannelVolumes{{"mono", 32769}}));
}

// The two streams get different volumes, 16384 and 65536, so the level read tells which of them
// was asked. They also differ in channel count, which shows that a write is fitted to each
// stream's own channels.
TEST_F(PulseVolumeTest, WritesReachEveryStreamOfItsOwnAndReadsTheOldest) {
    probe::PlaybackStream first(1);
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(probe::setOwnStreamVolumes("16384"));
    probe::PlaybackStream second(2);
    ASSERT_TRUE(second.connected());
    // The server lists the newer stream last, so back() is `second` and `first` keeps its 16384.
    ASSERT_TRUE(probe::pactl("set-sink-input-volume " +
                             std::to_string(probe::ownStreams().back().index) + " 65536"));
    const std::optional<volume::WaveLevels> levels = volumes.readWave();
    ASSERT_TRUE(levels.has_value());
    EXPECT_EQ(levels->right, 16384);

    volumes.writeWave(0xFFFFFFFFu);
    const std::vector<probe::StreamVolume> streams = probe::ownStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].volume, (ChannelVolumes{{"mono", 65536}}));
    EXPECT_EQ(streams[1].volume, stereo(65536, 65536));
}

// Last in its own run: it stops the server the script started.
TEST_F(PulseVolumeTest, ServerGoingAwayIsSilentAndAReturningServerIsFoundAgain) {
    probe::PlaybackStream tone(2);
    ASSERT_TRUE(tone.connected());
    ASSERT_TRUE(volumes.readMaster().has_value()); // the connection is made and kept

    const pid_t server = std::atoi(std::getenv("MARLEK_TEST_PULSE_PID"));
    // SIGTERM only asks the server to exit, so the poll below must see it gone before the reads
    // can be expected to come back empty.
    ASSERT_EQ(kill(server, SIGTERM), 0);
    ASSERT_TRUE(probe::eventually([] { return !probe::serverAnswers(); }));
    EXPECT_EQ(volumes.readMaster(), std::nullopt);
    EXPECT_EQ(volumes.readWave(), std::nullopt);
    // Nothing can be checked from outside here; the writes must simply return without a crash or
    // an exception.
    volumes.writeMaster(0);
    volumes.writeWave(0);

    // With -n the server skips its default start-up script, so the two -L modules supply the sink
    // and the socket that pactl and the backend need.
    ChildProcess restarted({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                            "--disallow-exit", "--system=false", "--log-target=file:/dev/null",
                            "-L", "module-null-sink", "-L", "module-native-protocol-unix"});
    ASSERT_GT(restarted.pid(), 0);
    ASSERT_TRUE(probe::eventually([] { return probe::serverAnswers(); }));
    ASSERT_TRUE(probe::pactl("set-sink-volume @DEFAULT_SINK@ 16384"));
    // The same `volumes` object that lost its server must connect anew by itself. 16384 was set
    // after the restart, so a value remembered from before would not match.
    EXPECT_EQ(volumes.readMaster(), 16384);
}

} // namespace
