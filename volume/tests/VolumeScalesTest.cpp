/*
 * Checks the arithmetic between bar positions, the program's 16-bit volumes and the server's
 * volumes, with no server or window. Tables pin the roundings and the ends of each range, and two
 * loops prove that converting there and back loses nothing.
 */
#include "volume/VolumeScales.h"

#include <gtest/gtest.h>

#include <utility>

using namespace volume;

// Halves go to the even neighbour: 10/4 = 2.5 gives 2 and 14/4 = 3.5 gives 4. The last product is
// too large for a signed 32-bit int, hence the ull.
TEST(RoundedQuotient, RoundsToNearestAndHalvesToEven) {
    const struct {
        std::uint64_t numerator, denominator, expected;
    } cases[] = {{0, 7, 0},  {10, 4, 2}, {14, 4, 4},
                 {3, 2, 2},  {5, 2, 2},  {7, 2, 4},
                 {11, 4, 3}, {9, 4, 2},  {65535ull * 65535, 65535, 65535}};
    for (const auto& c : cases)
        EXPECT_EQ(roundedQuotient(c.numerator, c.denominator), c.expected)
            << c.numerator << " / " << c.denominator;
}

// One position is worth 65535 / 255 = 257, so 127 gives 128 × 257 = 32896. Positions outside the
// range count as the nearer end.
TEST(MixerScale, PositionsMapToMasterVolumes) {
    const std::pair<int, std::uint16_t> cases[] = {
        {0, 65535}, {127, 32896}, {128, 32639}, {254, 257}, {255, 0}, {-5, 65535}, {300, 0}};
    for (const auto& [position, master] : cases)
        EXPECT_EQ(masterFromMixerPosition(position), master) << "position " << position;
}

TEST(MixerScale, MasterVolumesMapToTheNearestPosition) {
    // 32768: 127.498 steps from the top; 128: 254.502, the nearest step is the bottom.
    const std::pair<std::uint16_t, int> cases[] = {{65535, 0},   {65534, 0},   {32768, 127},
                                                   {32896, 127}, {32767, 128}, {257, 254},
                                                   {128, 255},   {129, 254},   {0, 255}};
    for (const auto& [master, position] : cases)
        EXPECT_EQ(mixerPositionFromMaster(master), position) << "master " << master;
}

// If a position did not come back, the bar would shift each time its own volume was read again.
TEST(MixerScale, EveryPositionSurvivesTheRoundTrip) {
    for (int position = 0; position <= kMixerBottom; ++position)
        ASSERT_EQ(mixerPositionFromMaster(masterFromMixerPosition(position)), position);
}

TEST(WaveScale, PositionsAndWordsFollowTheLevels) {
    EXPECT_EQ(waveLevelFromPosition(0), 65535);
    EXPECT_EQ(waveLevelFromPosition(49151), 0x4000);
    EXPECT_EQ(waveLevelFromPosition(65535), 0);
    // The right level alone sets the position: 65535 − 0x4000 = 49151, whatever the left one is.
    EXPECT_EQ(wavePositionFromLevels({0x8000, 0x4000}), 49151);
    EXPECT_EQ(wavePositionFromLevels({0, 65535}), 0);
    EXPECT_EQ(waveWordBothChannels(0x4000), 0x40004000u);
    EXPECT_EQ(waveWordBothChannels(65535), 0xFFFFFFFFu);
    EXPECT_EQ(waveWord({0x8000, 0x4000}), 0x40008000u);
    const WaveLevels split = waveLevelsOf(0x40008000u);
    EXPECT_EQ(split.left, 0x8000);
    EXPECT_EQ(split.right, 0x4000);
}

// 32768 scales to exactly 32767.5 and goes to the even 32768, while 65535 gives just over 65534.
// Everything from 65536 up reads as full.
TEST(ServerScale, MapsTheServerRangeLinearlyAndClampsAboveFull) {
    const std::pair<std::uint32_t, std::uint16_t> reads[] = {
        {0, 0},         {1, 1},         {16384, 16384}, {32768, 32768},
        {65535, 65534}, {65536, 65535}, {98304, 65535}, {0xFFFFFFFFu, 65535}};
    for (const auto& [server, value] : reads)
        EXPECT_EQ(fromServerVolume(server), value) << "server " << server;
    const std::pair<std::uint16_t, std::uint32_t> writes[] = {
        {0, 0}, {0x4000, 16384}, {0x8000, 32769}, {32896, 32897}, {65535, 65536}};
    for (const auto& [value, server] : writes)
        EXPECT_EQ(toServerVolume(value), server) << "value " << value;
}

// Rounding to a server step is off by at most half a step, which shrinks to just under a half on
// the way back, so the second rounding finds the value again.
TEST(ServerScale, EveryValueSurvivesTheRoundTrip) {
    // The counter is 32 bits wide because a 16-bit one would wrap from 65535 to 0 and never end
    // the loop.
    for (std::uint32_t value = 0; value <= kFullVolume; ++value)
        ASSERT_EQ(fromServerVolume(toServerVolume(static_cast<std::uint16_t>(value))), value);
}
