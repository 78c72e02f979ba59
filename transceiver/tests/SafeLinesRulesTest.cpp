#include "transceiver/SerialLines.h"
#include "transceiver/TransmitWatchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace transceiver;

namespace {
using Conf = std::vector<std::pair<std::string, std::string>>;

struct LinesCase {
    TransmitMethod method;
    bool hardwareHandshake;
    unsigned lowAtOpen;
    unsigned transmitLine;
    Conf hamlib;
};
} // namespace

TEST(SerialLines, BothLinesStartLowAndOnlyTheChosenOneKeys) {
    const std::vector<LinesCase> cases{
        {TransmitMethod::Cat,
         false,
         kRts | kDtr,
         kNoLine,
         {{"ptt_type", "RIG"}, {"rts_state", "OFF"}, {"dtr_state", "OFF"}}},
        {TransmitMethod::None,
         false,
         kRts | kDtr,
         kNoLine,
         {{"ptt_type", "None"}, {"rts_state", "OFF"}, {"dtr_state", "OFF"}}},
        // Hamlib lowers its own transmit line at the open and refuses a fixed state for it.
        {TransmitMethod::Rts,
         false,
         kRts | kDtr,
         kRts,
         {{"ptt_type", "RTS"}, {"dtr_state", "OFF"}}},
        {TransmitMethod::Dtr,
         false,
         kRts | kDtr,
         kDtr,
         {{"ptt_type", "DTR"}, {"rts_state", "OFF"}}},
        // Under hardware handshake the driver owns RTS.
        {TransmitMethod::Cat, true, kDtr, kNoLine, {{"ptt_type", "RIG"}, {"dtr_state", "OFF"}}},
        {TransmitMethod::Dtr, true, kDtr, kDtr, {{"ptt_type", "DTR"}}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method) * 2 + c.hardwareHandshake);
        const SerialLines lines = serialLines(c.method, c.hardwareHandshake);
        EXPECT_EQ(lines.lowAtOpen, c.lowAtOpen);
        EXPECT_EQ(lines.transmitLine, c.transmitLine);
        EXPECT_EQ(hamlibLineConf(c.method, c.hardwareHandshake), c.hamlib);
    }
}

TEST(TransmitWatchdog, FiresOnceTheKeyerHasBeenIdleLongerThanHangTimeAndTwoSeconds) {
    TransmitWatchdog watchdog(500);
    EXPECT_EQ(watchdog.limitMs(), 2500);
    EXPECT_FALSE(watchdog.expired(true, false, 1000)); // idle from here
    EXPECT_FALSE(watchdog.expired(true, false, 3500)); // exactly the limit
    EXPECT_TRUE(watchdog.expired(true, false, 3501));
    // Fired: the next try waits a whole limit again.
    EXPECT_FALSE(watchdog.expired(true, false, 3600));
    EXPECT_FALSE(watchdog.expired(true, false, 6100));
    EXPECT_TRUE(watchdog.expired(true, false, 6101));
}

TEST(TransmitWatchdog, KeyingOrReceiveStartsTheIdleTimeAfresh) {
    TransmitWatchdog watchdog(100);
    EXPECT_FALSE(watchdog.expired(true, false, 0));
    EXPECT_FALSE(watchdog.expired(true, true, 2000)); // the keyer keys: not idle
    EXPECT_FALSE(watchdog.expired(true, false, 2100));
    EXPECT_FALSE(watchdog.expired(true, false, 4200));
    EXPECT_TRUE(watchdog.expired(true, false, 4201));
    // In receive nothing fires however long the keyer rests.
    EXPECT_FALSE(watchdog.expired(false, false, 5000));
    EXPECT_FALSE(watchdog.expired(false, false, 50000));
    EXPECT_FALSE(watchdog.expired(true, false, 50001));
    EXPECT_TRUE(watchdog.expired(true, false, 52102));
}
