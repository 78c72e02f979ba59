#include "audiofile/Mp3Writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using audiofile::Mp3Writer;

// The header frame at every kind of rate: a frame decoders can step over by its own header,
// holding the Xing fields and LAME's delay and padding where decoders look for them.
TEST(Mp3Header, HoldsTheWholeFileInOneFrameOfItsOwn) {
    struct Case {
        int rate;
        std::size_t sideInfo; // mono: 17 bytes for MPEG-1, 9 for MPEG-2 and 2.5
        int kbpsOfIndex[15];  // layer III bit rates by index
        int bytesFactor;      // frame bytes = this × kbps / rate
        unsigned char versionBits;
    };
    const Case cases[] = {
        {8000, 9, {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, 72000, 0},
        {11025, 9, {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, 72000, 0},
        {22050, 9, {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, 72000, 2},
        {32000, 17, {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, 144000, 3},
        {48000, 17, {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, 144000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Mp3Writer::InfoFields fields;
        fields.sampleRate = c.rate;
        fields.facts.kbps = 16;
        fields.frames = 123456;
        fields.bytes = 7654321;
        fields.padding = 1234;
        fields.facts.delay = 576;
        const std::vector<unsigned char> frame = Mp3Writer::infoFrame(fields);
        ASSERT_EQ(frame.size(), Mp3Writer::infoFrameBytes(c.rate));
        // Its own header gives its length, so a decoder steps to the first audio frame.
        ASSERT_EQ(frame[0], 0xFF);
        ASSERT_EQ(frame[1] & 0xE0, 0xE0);
        EXPECT_EQ((frame[1] >> 3) & 3, c.versionBits);
        EXPECT_EQ((frame[1] >> 1) & 3, 1); // layer III
        EXPECT_EQ(frame[3] >> 6, 3);       // mono
        const int kbps = c.kbpsOfIndex[frame[2] >> 4];
        EXPECT_EQ(static_cast<std::size_t>(c.bytesFactor * kbps / c.rate + ((frame[2] >> 1) & 1)),
                  frame.size());
        // Xing fields after the (empty) side information, LAME's after them.
        const std::size_t info = 4 + c.sideInfo;
        ASSERT_GE(frame.size(), info + 120 + 36);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&frame[info]), 4), "Info");
        auto bigEndian = [&](std::size_t at) {
            return std::uint32_t{frame[at]} << 24 | std::uint32_t{frame[at + 1]} << 16 |
                   std::uint32_t{frame[at + 2]} << 8 | frame[at + 3];
        };
        EXPECT_EQ(bigEndian(info + 4), 0x0Fu);
        EXPECT_EQ(bigEndian(info + 8), 123456u);
        EXPECT_EQ(bigEndian(info + 12), 7654321u);
        const std::size_t lame = info + 120;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&frame[lame]), 4), "LAME");
        EXPECT_EQ(frame[lame + 21] << 4 | frame[lame + 22] >> 4, 576);
        EXPECT_EQ((frame[lame + 22] & 0x0F) << 8 | frame[lame + 23], 1234);
        EXPECT_EQ(bigEndian(lame + 28), 7654321u);
    }
}

} // namespace
