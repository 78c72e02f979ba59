/*
 * Checks the line format and the file rotation of the radio reply log. Two tests compare single
 * formatted lines byte by byte; the others write through a ReplyLog into a fresh temporary folder
 * and read the files back. The rotation test relies on the format, a time column, a tab and the
 * reply, to recover each reply's number.
 */
#include "transceiver/ReplyLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace transceiver;
namespace fs = std::filesystem;

namespace {

class ReplyLogTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/reply-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Reads in binary so that bytes compare exactly; a file that cannot be opened comes back as
    // empty text.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir;
};

} // namespace

TEST(ReplyLogLine, OneLinePerReplyInUtf8WithBreaksWrittenOut) {
    EXPECT_EQ(replyLogLine("T", u"ID019;"), "T\tID019;\n");
    EXPECT_EQ(replyLogLine("", u";"), "\t;\n");
    // The backslash is doubled, so a written-out break differs from a reply that holds a backslash
    // and an r.
    EXPECT_EQ(replyLogLine("", u"a\r\nb\\;"), "\ta\\r\\nb\\\\;\n");
    EXPECT_EQ(replyLogLine("", u"\u00C4\u20AC;"), "\t\xC3\x84\xE2\x82\xAC;\n");
    // Every other control character too, so that a tab never passes for the column break.
    EXPECT_EQ(replyLogLine("", std::u16string(u"\0\x01\t\x1F \x7F\u0081\u009F\u00A0;", 10)),
              "\t\\x00\\x01\\t\\x1f \\x7f\\x81\\x9f\xC2\xA0;\n");
}

TEST(ReplyLogLine, TheProgramsOwnNotesHaveAnEmptyReplyColumn) {
    EXPECT_EQ(noteLogLine("T", u"RX;\t sent"), "T\t\tRX;\\t sent\n");
}

TEST_F(ReplyLogTest, MakesItsFolderAndStampsTheFirstReplyOfEachArrival) {
    ReplyLog log(dir / "state" / "transceiver.log");
    log.write("2026-12-15T10:00:00.000", {u"ID019;", u"FA00014070000;"});
    log.write("2026-12-15T10:00:01.000", {u"AI0;"});
    EXPECT_EQ(contents(dir / "state" / "transceiver.log"),
              "2026-12-15T10:00:00.000\tID019;\n\tFA00014070000;\n"
              "2026-12-15T10:00:01.000\tAI0;\n");
}

TEST_F(ReplyLogTest, RotatesAtTheLimitKeepingTheLastFiveAndLosingNoReplyOfThem) {
    const fs::path path = dir / "transceiver.log";
    ReplyLog log(path);
    // Numbered replies of 1 KiB: a file holds about 10,200 of them.
    constexpr std::size_t kLine = 1024 + 2;
    constexpr int kPerFile = static_cast<int>(ReplyLog::kRotateBytes / kLine);
    // Six files of at most kPerFile + 1 lines cannot hold this many replies, so the oldest must be
    // dropped.
    constexpr int kReplies = 7 * kPerFile + 3;
    const auto numbered = [](int n) {
        std::string digits = std::to_string(n);
        // Pads to eight digits, 42 becoming 00000042, so that the reader below can cut a fixed
        // width.
        digits.insert(0, 8 - digits.size(), '0');
        std::u16string reply(digits.begin(), digits.end());
        reply.resize(1023, u'x');
        return reply + u";";
    };
    for (int next = 0; next < kReplies;) {
        std::vector<std::u16string> batch;
        // Batches of 2000 make a file fill up in the middle of a batch; the next file must still
        // open with the time.
        for (int i = 0; i < 2000 && next < kReplies; ++i)
            batch.push_back(numbered(next++));
        log.write("S", batch);
    }
    for (int n = 1; n <= ReplyLog::kKeptFiles; ++n) {
        ASSERT_TRUE(fs::exists(rotatedLogPath(path, n))) << n;
        EXPECT_GE(fs::file_size(rotatedLogPath(path, n)), ReplyLog::kRotateBytes);
        // A file may pass the limit by less than one line, 1027 bytes with its "S", so the size
        // has to be checked per reply, not per batch of about 2 MB.
        EXPECT_LT(fs::file_size(rotatedLogPath(path, n)), ReplyLog::kRotateBytes + kLine + 2);
    }
    EXPECT_FALSE(fs::exists(rotatedLogPath(path, ReplyLog::kKeptFiles + 1)));
    // Oldest to newest, the kept files hold an unbroken run of replies that ends with the last.
    std::vector<int> numbers;
    for (int n = ReplyLog::kKeptFiles; n >= 0; --n) {
        std::istringstream text(contents(n == 0 ? path : rotatedLogPath(path, n)));
        std::string line;
        bool first = true;
        while (std::getline(text, line)) {
            if (first) {
                EXPECT_TRUE(line.starts_with("S\t")) << n; // each file opens with a time
            }
            first = false;
            const std::size_t tab = line.find('\t');
            numbers.push_back(std::stoi(line.substr(tab + 1, 8)));
            EXPECT_EQ(line.size(), tab + 1 + 1024);
        }
    }
    ASSERT_GE(numbers.size(), static_cast<std::size_t>(5 * kPerFile));
    EXPECT_EQ(numbers.back(), kReplies - 1);
    for (std::size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << i;
}
