#include "app/AboutText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

TEST(AboutText, HasTheAuthorBlockVersionAndPeriodShape) {
    const std::u16string text = aboutText(u"0.2.0.1");
    const std::string ascii(text.begin(), text.end());
    const std::regex shape(
        "[^\r\n]+\r\n {8}[^ \r\n][^\r\n]*\r\n {8}V0\\.2\\.0\\.1\r\n {4}[A-Z][a-z]+ "
        "[0-9]{4} - [A-Z][a-z]+ [0-9]{4}");
    EXPECT_TRUE(std::regex_match(ascii, shape)) << ascii;
}
