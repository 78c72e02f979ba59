/*
 * Checks which serial lines are held low at open and which one keys the radio, and when the
 * transmit watchdog fires. The watchdog is handed its times in milliseconds, so no test waits.
 * Calls to expired also move its idle state on, so their order matters.
 */
#include "transceiver/SerialLines.h"
#include "transceiver/TransmitWatchdog.h"

#include <gtest/gtest.h>

using namespace transceiver;

TEST(SerialLines, BothLinesStartLowAndOnlyTheChosenOneKeys) {
    struct Case {
        TransmitSwitch how;
        bool hardwareHandshake;
        unsigned lowAtOpen;
        unsigned transmitLine;
    };
    const Case cases[] = {
        {TransmitSwitch::Cat, false, kRts | kDtr, kNoLine},
        {TransmitSwitch::None, false, kRts | kDtr, kNoLine},
        {TransmitSwitch::Rts, false, kRts | kDtr, kRts},
        {TransmitSwitch::Dtr, false, kRts | kDtr, kDtr},
        // Under hardware handshake the driver owns RTS.
        {TransmitSwitch::Cat, true, kDtr, kNoLine},
        {TransmitSwitch::Dtr, true, kDtr, kDtr},
    };
    for (const Case& c : cases) {
        // Twice the switch plus the handshake flag gives each row its own number in a failure.
        SCOPED_TRACE(static_cast<int>(c.how) * 2 + c.hardwareHandshake);
        const SerialLines lines = serialLines(c.how, c.hardwareHandshake);
        EXPECT_EQ(lines.lowAtOpen, c.lowAtOpen);
        EXPECT_EQ(lines.transmitLine, c.transmitLine);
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
    // Idle time runs from the call at 3600, not from the firing at 3501: 6100 - 3600 is exactly
    // 2500, not yet over.
    EXPECT_FALSE(watchdog.expired(true, false, 6100));
    EXPECT_TRUE(watchdog.expired(true, false, 6101));
}

TEST(TransmitWatchdog, KeyingOrReceiveStartsTheIdleTimeAfresh) {
    TransmitWatchdog watchdog(100);
    EXPECT_FALSE(watchdog.expired(true, false, 0));
    EXPECT_FALSE(watchdog.expired(true, true, 2000)); // the keyer keys: not idle
    EXPECT_FALSE(watchdog.expired(true, false, 2100));
    // The limit is 100 + 2000 ms, counted from the first idle call after keying, at 2100; 4200
    // only reaches it.
    EXPECT_FALSE(watchdog.expired(true, false, 4200));
    EXPECT_TRUE(watchdog.expired(true, false, 4201));
    // In receive nothing fires however long the keyer rests.
    EXPECT_FALSE(watchdog.expired(false, false, 5000));
    EXPECT_FALSE(watchdog.expired(false, false, 50000));
    // Transmit starts the count here; the 45 s spent in receive add nothing.
    EXPECT_FALSE(watchdog.expired(true, false, 50001));
    EXPECT_TRUE(watchdog.expired(true, false, 52102));
}
