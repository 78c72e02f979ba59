#include "transceiver/TransceiverRules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace transceiver;

TEST(CommandBytes, OneByteEachLowEightBitsNothingAppended) {
    EXPECT_EQ(commandBytes(u"ID;"), std::string("\x49\x44\x3B", 3));
    EXPECT_EQ(commandBytes(u""), std::string());
    // Ä is 0xC4; a code above 255 keeps its low byte (0x0101 → 0x01).
    EXPECT_EQ(commandBytes(u"\u00C4\u0101"), std::string("\xC4\x01", 2));
}

TEST(DecodeSingleByte, EveryByteIsOneCharacterOfTheSameCode) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const std::u16string text = decodeSingleByte(all);
    ASSERT_EQ(text.size(), 256u);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(text[static_cast<std::size_t>(code)], static_cast<char16_t>(code));
}

TEST(TakeReplies, SplitsAtEachSemicolonAndKeepsTheRest) {
    struct Case {
        std::u16string pendingBefore;
        std::u16string received;
        std::vector<std::u16string> replies;
        std::u16string pendingAfter;
    };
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
    std::u16string pending = u"x";
    const auto replies = takeReplies(pending, flood + u"tail");
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(kReplies));
    EXPECT_EQ(replies.front(), u"xFA0;");
    EXPECT_EQ(replies[4711], u"FA4711;");
    EXPECT_EQ(replies.back(), u"FA99999;");
    EXPECT_EQ(pending, u"tail");
}

TEST(TimeStamp, TheTimeAndItsBlankAreLeftOutExactlyAtMidnight) {
    EXPECT_EQ(timeStamp(u"24.12.23", u"00:00:01", false), u"24.12.23 00:00:01");
    EXPECT_EQ(timeStamp(u"24.12.23", u"00:00:00", true), u"24.12.23");
    EXPECT_EQ(timeStamp(u"1/2/24", u"11:59:59 PM", false), u"1/2/24 11:59:59 PM");
}

TEST(WithoutTimeZone, DropsTheZoneFieldAndItsBlankOnly) {
    EXPECT_EQ(withoutTimeZone(u"HH:mm:ss t"), u"HH:mm:ss");
    EXPECT_EQ(withoutTimeZone(u"h:mm:ss AP t"), u"h:mm:ss AP");
    EXPECT_EQ(withoutTimeZone(u"t HH:mm:ss"), u"HH:mm:ss");
    EXPECT_EQ(withoutTimeZone(u"HH:mm:ss"), u"HH:mm:ss");
    // A quoted t is text, not the zone.
    EXPECT_EQ(withoutTimeZone(u"HH 'to' mm t"), u"HH 'to' mm");
}

TEST(PortNames, TextOrderAndTheDesignPortWhereItExists) {
    const auto sorted = sortedPortNames({u"COM2", u"ttyUSB0", u"COM10", u"COM1", u"ttyS0"});
    EXPECT_EQ(sorted,
              (std::vector<std::u16string>{u"COM1", u"COM10", u"COM2", u"ttyS0", u"ttyUSB0"}));
    EXPECT_EQ(designPortIndex(sorted), std::optional<std::size_t>(1));
    EXPECT_EQ(designPortIndex({u"COM1", u"COM100", u"ttyS0"}), std::nullopt);
    EXPECT_EQ(designPortIndex({}), std::nullopt);
}

TEST(PortLocation, BareNamesLiveInDevPathsStayEmptyIsTheDesignPort) {
    EXPECT_EQ(portLocation(u"COM10"), u"/dev/COM10");
    EXPECT_EQ(portLocation(u"ttyUSB0"), u"/dev/ttyUSB0");
    EXPECT_EQ(portLocation(u"/tmp/x/ttyA"), u"/tmp/x/ttyA");
    EXPECT_EQ(portLocation(u"  /dev/ttyS1 "), u"/dev/ttyS1");
    EXPECT_EQ(portLocation(u""), u"/dev/COM10");
    EXPECT_EQ(portLocation(u"   "), u"/dev/COM10");
}

TEST(SerialErrors, TheSystemNumberBehindADescription) {
    EXPECT_EQ(errorNumberFromDescription("No such file or directory"), ENOENT);
    EXPECT_EQ(errorNumberFromDescription("Permission denied"), EACCES);
    EXPECT_EQ(errorNumberFromDescription("Inappropriate ioctl for device"), ENOTTY);
    EXPECT_EQ(errorNumberFromDescription("Unknown error"), 0);
    EXPECT_EQ(errorNumberFromDescription("Permission error while locking the device"), 0);
    EXPECT_EQ(serialErrorText("Unable to open com port", 2), "Unable to open com port (Error: 2)");
}
