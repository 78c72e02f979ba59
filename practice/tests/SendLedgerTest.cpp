/*
 * Checks how much practice a stop leaves unkeyed, and how long a text takes to key. The ledger
 * cases work back from the newest send, so the order of the add calls matters; the timing cases
 * compare seconds and the sign's wording with worked values.
 */
#include "practice/SendLedger.h"
#include "practice/KeyingTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A group send of 10 groups: "\rvvv * " (7), 59 symbols of practice, " +" (2): 68 put.
// A free text without frame: 20 put, all practice.
TEST(SendLedger, CountsOnlyThePracticeAmongTheUnkeyedTail) {
    struct Case {
        const char* what;
        std::uint64_t unkeyed;
        std::uint64_t expected;
    };
    // For 25 unkeyed, the free text takes 20 and leaves 5 for the group send. Its tail starts at
    // 68 - 5 = 63 and its practice ends at 7 + 59 = 66, which adds 3 and gives 23.
    const std::vector<Case> cases = {
        {"nothing left", 0, 0},
        {"only the free text's last symbol", 1, 1},
        {"the whole free text", 20, 20},
        {"the free text and the group send's end sign", 22, 20},
        {"and three practice symbols of the groups", 25, 23},
        {"everything from the opener on", 88, 79},
        {"more than was ever put", 1000, 79},
    };
    practice::SendLedger ledger;
    ledger.add(68, 7, 59);
    ledger.add(20, 0, 20);
    for (const Case& c : cases)
        EXPECT_EQ(ledger.unkeyedPractice(c.unkeyed), c.expected) << c.what;
}

TEST(SendLedger, ASendCutInsideItsOpenerHandedOnNothing) {
    practice::SendLedger ledger;
    // The practice would begin where the send broke off, so the tail from 0 to 4 overlaps it by 4
    // - max(0, 4) = 0.
    ledger.add(4, 4, 0);
    EXPECT_EQ(ledger.unkeyedPractice(4), 0u);
    ledger.clear();
    EXPECT_EQ(ledger.unkeyedPractice(4), 0u);
}

TEST(KeyingTime, FollowsTheKeyersTiming) {
    // "PARIS " is 50 units: 3 s at 20 WPM; at 20/10 Farnsworth it takes 6 s.
    EXPECT_NEAR(practice::keyingSeconds(u"paris ", 20, 20), 3.0, 1e-9);
    EXPECT_NEAR(practice::keyingSeconds(u"paris ", 20, 10), 6.0, 1e-9);
    // Twice the text at twice the speed takes the same 3 s.
    EXPECT_NEAR(practice::keyingSeconds(u"paris paris ", 40, 40), 3.0, 1e-9);
    // Line ends make no sound.
    EXPECT_EQ(practice::keyingSeconds(u"\r\n", 20, 20), 0.0);
}

TEST(KeyingTime, SignRoundsTheSecondsLeftUp) {
    // A part of a second shows as a whole one, a negative time as zero, and minutes run on past 59
    // without an hour field.
    EXPECT_EQ(practice::keyingSignText(65), u"Keying, 1:05 left");
    EXPECT_EQ(practice::keyingSignText(0.2), u"Keying, 0:01 left");
    EXPECT_EQ(practice::keyingSignText(-3), u"Keying, 0:00 left");
    EXPECT_EQ(practice::keyingSignText(3600), u"Keying, 60:00 left");
}

} // namespace
