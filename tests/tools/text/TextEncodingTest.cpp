#include "text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel::drevane::decimate;

namespace {

TEST(TextEncodingTest, TellsWellFormedUtf8)
{
    for (const char* text : {"", "plain", "Temp\xc3\xa9rature", "\xe2\x82\xac", "\xf0\x9f\x8c\xa1", "\xf4\x8f\xbf\xbf"})
        EXPECT_TRUE(isUtf8(text)) << text;
    // A Latin-1 byte, a lead byte cut short, a stray continuation, overlong forms, a surrogate,
    // and past U+10FFFF.
    for (const char* text : {"Temp\xe9rature", "\xe2\x82", "\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                             "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80"})
        EXPECT_FALSE(isUtf8(text)) << text;
}

TEST(TextEncodingTest, ReadsWindows1252AsUtf8)
{
    EXPECT_EQ(utf8FromWindows1252("Z\xfcrich \x80 \x9f"), "Z\xc3\xbcrich \xe2\x82\xac \xc5\xb8");
    // Undefined in the code page: the control character of that number, so no two texts meet.
    EXPECT_EQ(utf8FromWindows1252("\x81\x8d\x8f\x90\x9d"), "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d");
    EXPECT_EQ(asUtf8("Temp\xc3\xa9rature"), "Temp\xc3\xa9rature");
    EXPECT_EQ(asUtf8("Temp\xe9rature"), "Temp\xc3\xa9rature");
}

// Every byte decodes to a character of its own.
TEST(TextEncodingTest, NoTwoBytesBecomeOne)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string decoded = utf8FromWindows1252(std::string(1, static_cast<char>(byte)));
        EXPECT_TRUE(isUtf8(decoded)) << byte;
        EXPECT_EQ(all.find(decoded + '|'), std::string::npos) << byte;
        all += decoded + '|';
    }
}

} // namespace
