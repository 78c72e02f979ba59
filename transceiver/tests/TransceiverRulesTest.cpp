/*
 * Pins down the rules of the transceiver part as plain function calls, without a window or a port:
 * the bytes of a command, cutting received text into replies, the delayed switch back to receive,
 * and the log, time, port and error texts. Two of the rules carry state from call to call.
 * takeReplies keeps an unfinished reply in a string the caller owns, and BackToReceive remembers a
 * send and is given the current time as an argument, so the tests need no waiting.
 */
#include "transceiver/TransceiverRules.h"
#include "charsets/Windows1252.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

using namespace transceiver;

// Comparing whole strings covers the length too, so an appended terminator or line end would fail
// here.
TEST(CommandBytes, OneByteEachLowEightBitsNothingAppended) {
    EXPECT_EQ(commandBytes(u"ID;"), std::string("\x49\x44\x3B", 3));
    EXPECT_EQ(commandBytes(u""), std::string());
    // Ä is 0xC4; a code above 255 keeps its low byte (0x0101 → 0x01).
    EXPECT_EQ(commandBytes(u"\u00C4\u0101"), std::string("\xC4\x01", 2));
}

TEST(DecodeWindows1252, EveryByteIsOneCharacterInWindows1252) {
    std::string all;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const std::u16string text = charsets::decodeWindows1252(all);
    // This must stop the test, for the loops below index up to 255 and would read past a shorter
    // text.
    ASSERT_EQ(text.size(), 256u);
    // Outside 0x80 … 0x9F the code is the character's own.
    for (int code = 0; code < 256; ++code) {
        if (code < 0x80 || code > 0x9F) {
            EXPECT_EQ(text[static_cast<std::size_t>(code)], static_cast<char16_t>(code));
        }
    }
    // The codes Windows-1252 leaves unassigned, such as 0x81 and 0x9D, become the control
    // character of the same number, so no received byte is dropped or replaced.
    const std::pair<int, char16_t> high[] = {
        {0x80, u'\u20AC'}, {0x81, 0x0081},    {0x84, u'\u201E'}, {0x8A, u'\u0160'},
        {0x8D, 0x008D},    {0x8F, 0x008F},    {0x90, 0x0090},    {0x93, u'\u201C'},
        {0x96, u'\u2013'}, {0x99, u'\u2122'}, {0x9D, 0x009D},    {0x9F, u'\u0178'}};
    for (const auto& [code, character] : high)
        EXPECT_EQ(text[static_cast<std::size_t>(code)], character) << code;
}

TEST(TakeReplies, SplitsAtEachSemicolonAndKeepsTheRest) {
    struct Case {
        std::u16string pendingBefore;
        std::u16string received;
        std::vector<std::u16string> replies;
        std::u16string pendingAfter;
    };
    // Only a semicolon ends a reply: "FA000" followed by "IF00014;" stays one reply although a new
    // command seems to begin, and a lone ";" counts as a reply. The last case gives its lengths
    // because a plain literal would end at the zero character.
    const Case cases[] = {
        {u"", u"FA00014070000;IF", {u"FA00014070000;"}, u"IF"},
        {u"IF", u"00014;", {u"IF00014;"}, u""},
        {u"ID0", u"20;", {u"ID020;"}, u""},
        {u"FA000", u"IF00014;", {u"FA000IF00014;"}, u""},
        {u"", u"A;B;;C", {u"A;", u"B;", u";"}, u"C"},
        {u"X", u"", {}, u"X"},
        {u"X", u"YZ", {}, u"XYZ"},
        {u"", u";", {u";"}, u""},
        {std::u16string(u"\0\xFF", 2), u";", {std::u16string(u"\0\xFF;", 3)}, u""},
    };
    for (const Case& c : cases) {
        // takeReplies changes its first argument, so each case works on a copy.
        std::u16string pending = c.pendingBefore;
        EXPECT_EQ(takeReplies(pending, c.received), c.replies);
        EXPECT_EQ(pending, c.pendingAfter);
    }
}

TEST(TakeReplies, AFloodInOneChunkKeepsEveryReplyInOrder) {
    std::u16string flood;
    constexpr int kReplies = 100000;
    for (int i = 0; i < kReplies; ++i) {
        const std::string number = std::to_string(i);
        flood += u"FA" + std::u16string(number.begin(), number.end()) + u";";
    }
    // The waiting "x" must come out in front of the first reply. The chunk holds 788,890
    // characters before its tail, far over the default limit, yet nothing is cut: the limit counts
    // one unfinished reply, not the chunk.
    std::u16string pending = u"x";
    const auto replies = takeReplies(pending, flood + u"tail");
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(kReplies));
    EXPECT_EQ(replies.front(), u"xFA0;");
    EXPECT_EQ(replies[4711], u"FA4711;");
    EXPECT_EQ(replies.back(), u"FA99999;");
    EXPECT_EQ(pending, u"tail");
}

// Reaching the limit does not cut yet; the next character decides. With a limit of 4, "abcd"
// waits, a following "e" cuts it and starts the next piece, while a following ";" completes
// "abcd;", so a reply can be one character longer than the limit.
TEST(TakeReplies, ALineWithoutSemicolonIsCutAtTheLimitAndStartsAfresh) {
    struct Case {
        std::u16string pendingBefore;
        std::u16string received;
        std::vector<std::u16string> replies;
        std::u16string pendingAfter;
    };
    // A limit of 4 characters.
    const Case cases[] = {
        {u"", u"abcd", {}, u"abcd"},
        {u"", u"abcde", {u"abcd"}, u"e"},
        {u"abc", u"defghijkl", {u"abcd", u"efgh"}, u"ijkl"},
        {u"abcd", u";", {u"abcd;"}, u""},
        {u"", u"abcdef;gh", {u"abcd", u"ef;"}, u"gh"},
        {u"ab", u"c;defghi;", {u"abc;", u"defg", u"hi;"}, u""},
    };
    for (const Case& c : cases) {
        std::u16string pending = c.pendingBefore;
        EXPECT_EQ(takeReplies(pending, c.received, 4), c.replies) << pending.size();
        EXPECT_EQ(pending, c.pendingAfter);
    }
}

TEST(TakeReplies, TheDefaultLimitIs64KiBAndNothingIsLost) {
    std::u16string pending;
    // 196,618 characters make three cuts of 65,536 and leave 10 waiting. The number written out
    // below ties the test to the constant's present value.
    const std::u16string flood(3 * kMaxPendingReply + 10, u'x');
    const auto replies = takeReplies(pending, flood);
    ASSERT_EQ(replies.size(), 3u);
    for (const auto& reply : replies)
        EXPECT_EQ(reply.size(), 65536u);
    EXPECT_EQ(pending.size(), 10u);
}

TEST(ReplyForWindow, LongRepliesAreShortenedAndSaySo) {
    EXPECT_EQ(replyForWindow(u"ID019;", 6), u"ID019;");
    // The limit applies to the kept text only: three characters stay, and the note with the full
    // length comes on top.
    EXPECT_EQ(replyForWindow(u"ID019;", 3), u"ID0 \u2026 (6 characters, whole in the log file)");
}

TEST(BackToReceive, AfterTheHangTimeOfAnIdleKeyerOnce) {
    BackToReceive back;
    EXPECT_FALSE(back.due(false, 0)); // nothing was sent
    back.sendStarted();
    EXPECT_TRUE(back.pending());
    EXPECT_FALSE(back.due(true, 0));
    EXPECT_FALSE(back.due(true, 1000));
    // The hang time counts from the first call that finds the keyer idle, not from the last busy
    // one: 1200 starts it, 1699 is one short of 500, and 1700 is due.
    EXPECT_FALSE(back.due(false, 1200)); // the keyer has just finished
    EXPECT_FALSE(back.due(false, 1699));
    // A true answer also clears the pending state, so the caller has to act on it; it is not
    // repeated.
    EXPECT_TRUE(back.due(false, 1700));
    EXPECT_FALSE(back.pending());
    EXPECT_FALSE(back.due(false, 5000)); // once
}

TEST(BackToReceive, ASendOrKeyingDuringTheHangTimeStartsItAfresh) {
    BackToReceive back;
    back.sendStarted();
    EXPECT_FALSE(back.due(false, 0));
    back.sendStarted(); // a second send during the hang time
    EXPECT_FALSE(back.due(false, 400));
    // Counted from the first idle call at 0 this would be due; the second send moved the start to
    // 400, so only 499 have passed.
    EXPECT_FALSE(back.due(false, 899));
    EXPECT_FALSE(back.due(true, 950)); // its symbols are keyed
    EXPECT_FALSE(back.due(false, 1000));
    EXPECT_FALSE(back.due(false, 1499));
    EXPECT_TRUE(back.due(false, 1500));
    back.sendStarted();
    // Cancelling drops the waiting switch altogether, so no later time makes it due.
    back.cancel();
    EXPECT_FALSE(back.pending());
    EXPECT_FALSE(back.due(false, 9000));
}

TEST(ReplyLogLocation, TheProgramsFolderInTheStateDirectory) {
    EXPECT_EQ(replyLogLocation("/s", "/home/u"), "/s/marlek-control/transceiver.log");
    EXPECT_EQ(replyLogLocation("", "/home/u"),
              "/home/u/.local/state/marlek-control/transceiver.log");
    // A relative XDG path is ignored, as the base directory rules say.
    EXPECT_EQ(replyLogLocation("rel", "/home/u"),
              "/home/u/.local/state/marlek-control/transceiver.log");
}

TEST(TimeStamp, TheTimeAndItsBlankAreLeftOutExactlyAtMidnight) {
    EXPECT_EQ(timeStamp(u"24.12.23", u"00:00:01", false), u"24.12.23 00:00:01");
    // The flag marks midnight, and only the date remains, without a trailing blank.
    EXPECT_EQ(timeStamp(u"24.12.23", u"00:00:00", true), u"24.12.23");
    EXPECT_EQ(timeStamp(u"1/2/24", u"11:59:59 PM", false), u"1/2/24 11:59:59 PM");
}

TEST(WithoutTimeZone, DropsTheZoneFieldAndItsBlankOnly) {
    EXPECT_EQ(withoutTimeZone(u"HH:mm:ss t"), u"HH:mm:ss");
    EXPECT_EQ(withoutTimeZone(u"h:mm:ss AP t"), u"h:mm:ss AP");
    // With the zone in front, the blank after it goes instead of the one before it.
    EXPECT_EQ(withoutTimeZone(u"t HH:mm:ss"), u"HH:mm:ss");
    EXPECT_EQ(withoutTimeZone(u"HH:mm:ss"), u"HH:mm:ss");
    // A quoted t is text, not the zone.
    EXPECT_EQ(withoutTimeZone(u"HH 'to' mm t"), u"HH 'to' mm");
}

TEST(PortNames, TextOrderAndTheDefaultPortWhereItExists) {
    // Names are compared as text, not by number: "COM10" comes before "COM2", and capitals before
    // small letters.
    const auto sorted = sortedPortNames({u"COM2", u"ttyUSB0", u"COM10", u"COM1", u"ttyS0"});
    EXPECT_EQ(sorted,
              (std::vector<std::u16string>{u"COM1", u"COM10", u"COM2", u"ttyS0", u"ttyUSB0"}));
    EXPECT_EQ(defaultPortIndex(sorted), std::optional<std::size_t>(1));
    // The default port must match by its whole name; "COM100" does not count as "COM10".
    EXPECT_EQ(defaultPortIndex({u"COM1", u"COM100", u"ttyS0"}), std::nullopt);
    EXPECT_EQ(defaultPortIndex({}), std::nullopt);
}

TEST(PortLocation, BareNamesLiveInDevPathsStayEmptyIsTheDefaultPort) {
    EXPECT_EQ(portLocation(u"COM10"), u"/dev/COM10");
    EXPECT_EQ(portLocation(u"ttyUSB0"), u"/dev/ttyUSB0");
    EXPECT_EQ(portLocation(u"/tmp/x/ttyA"), u"/tmp/x/ttyA");
    // Blanks around a typed path are removed first, which is why a field of blanks counts as empty
    // below.
    EXPECT_EQ(portLocation(u"  /dev/ttyS1 "), u"/dev/ttyS1");
    EXPECT_EQ(portLocation(u""), u"/dev/COM10");
    EXPECT_EQ(portLocation(u"   "), u"/dev/COM10");
}

TEST(SerialErrors, TheSystemNumberBehindADescription) {
    EXPECT_EQ(errorNumberFromDescription("No such file or directory"), ENOENT);
    EXPECT_EQ(errorNumberFromDescription("Permission denied"), EACCES);
    EXPECT_EQ(errorNumberFromDescription("Inappropriate ioctl for device"), ENOTTY);
    EXPECT_EQ(errorNumberFromDescription("Unknown error"), 0);
    // The whole description has to match a system message; sharing the word "Permission" with
    // EACCES is not enough, and 0 stands for no number found.
    EXPECT_EQ(errorNumberFromDescription("Permission error while locking the device"), 0);
    EXPECT_EQ(serialErrorText("Unable to open com port", 2), "Unable to open com port (Error: 2)");
}

TEST(SerialErrors, ASecondLineNamesTheDeviceInTheSystemsWords) {
    EXPECT_EQ(
        serialErrorText("Unable to open com port", ENOENT, "/dev/COM10", systemErrorWords(ENOENT)),
        "Unable to open com port (Error: 2)\n/dev/COM10: No such file or directory");
    EXPECT_EQ(
        serialErrorText("WriteFile function failed", EIO, "/dev/ttyUSB0", systemErrorWords(EIO)),
        "WriteFile function failed (Error: 5)\n/dev/ttyUSB0: Input/output error");
    // A busy device gets wording of its own, where Linux would say "Device or resource busy".
    EXPECT_EQ(systemErrorWords(EBUSY), "in use by another program");
    EXPECT_EQ(systemErrorWords(EACCES), "Permission denied");
}
