/*
 * Checks how a MIDI key's start fails, through the problem text that start returns. The two tests
 * want opposite machines: the first skips where /dev/snd/seq exists, the second where
 * MidiKey::available() is false.
 */
#include "keyinput/MidiKey.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace keyinput;

namespace {

// Without a sequencer the MIDI choice is absent, and asking for it harms nothing.
TEST(MidiKey, withoutASequencerThereIsNothingToOffer) {
    if (::access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer";
    EXPECT_FALSE(MidiKey::available());
    EXPECT_TRUE(MidiKey::ports().isEmpty());
    MidiKey key;
    const auto problem = key.start(QStringLiteral("24:0 Key adapter"), false, [](int) {});
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(QLatin1String("/dev/snd/seq"))) << problem->toStdString();
    // Stopping must also work on a key whose start failed.
    key.stop();
}

TEST(MidiKey, aPortThatIsNotThereIsNamed) {
    if (!MidiKey::available())
        GTEST_SKIP() << "no MIDI sequencer here";
    MidiKey key;
    const auto problem = key.start(QStringLiteral("250:7 Nobody"), false, [](int) {});
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(QLatin1String("250:7 Nobody"))) << problem->toStdString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
