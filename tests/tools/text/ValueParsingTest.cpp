#include "text/ValueParsing.h"
#include "support/RefusedText.h"
#include "text/DecimalTicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

using namespace quorvel::drevane::decimate;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct ValueCase {
    const char* text;
    double value;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const ValueCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

// As the program reads a field: the plain path first, on a cell followed by the padding of the
// CSV reader's fields, filled with digits that must not be taken in; then the parser.
Parsed<std::optional<double>> readCell(const std::string& text)
{
    const std::string padded = text + std::string(8, '9');
    if (double value = 0.0; readPlainValue(std::string_view(padded).substr(0, text.size()), value))
        return {value, {}};
    return parseValue(text);
}

class ParsesValue : public testing::TestWithParam<ValueCase> {};

// Bit for bit: the nearest double, and the sign of a zero.
TEST_P(ParsesValue, ToTheNearestDouble)
{
    const Parsed<std::optional<double>> parsed = parseValue(GetParam().text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_TRUE(parsed.value.has_value());
    const double expected = GetParam().value;
    EXPECT_EQ(std::memcmp(&*parsed.value, &expected, sizeof expected), 0) << *parsed.value << " vs " << expected;
}

INSTANTIATE_TEST_SUITE_P(ValueParsingTest, ParsesValue,
                         testing::Values(ValueCase{"1.5", 1.5}, ValueCase{"0.1", 0.1}, ValueCase{"-0", -0.0},
                                         ValueCase{"0", 0.0}, ValueCase{"+3", 3.0}, ValueCase{" 2.5\t", 2.5},
                                         ValueCase{"1e308", 1e308}, ValueCase{"1e-400", 0.0},
                                         ValueCase{"2.2250738585072011e-308", 2.2250738585072011e-308},
                                         ValueCase{"9007199254740993", 9007199254740992.0}, ValueCase{"inf", infinity},
                                         ValueCase{"-inf", -infinity}, ValueCase{"+inf", infinity},
                                         ValueCase{"Infinity", infinity}, ValueCase{"1.", 1.0}, ValueCase{".5", 0.5}));

TEST(ValueParsingTest, NanIsAValueAndAnEmptyCellIsMissing)
{
    for (const char* nan : {"nan", "NaN", "-nan"}) {
        const Parsed<std::optional<double>> parsed = parseValue(nan);
        ASSERT_TRUE(parsed.ok() && parsed.value) << nan;
        EXPECT_TRUE(std::isnan(*parsed.value)) << nan;
    }
    for (const char* missing : {"", "  ", "\t"}) {
        const Parsed<std::optional<double>> parsed = parseValue(missing);
        EXPECT_TRUE(parsed.ok()) << '"' << missing << '"';
        EXPECT_FALSE(parsed.value.has_value()) << '"' << missing << '"';
    }
}

void expectReadAsStrtodDoes(const std::string& text)
{
    const Parsed<std::optional<double>> parsed = readCell(text);
    ASSERT_TRUE(parsed.ok() && parsed.value) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&*parsed.value, &expected, sizeof expected), 0) << text << ": " << *parsed.value;
}

// Plain decimals of up to 19 digits take a path of their own; it must round as a full parser
// does, at every length, with and without a sign, also where a number lies on or next to the
// midpoint of two doubles.
TEST(ValueParsingTest, PlainDecimalsRoundAsStrtodDoes)
{
    for (const char* text :
         {"9007199254740993", "9007199254740995", "-9007199254740993", "1.0000000000000001", "1.0000000000000002",
          "1.00000000000000011102230246251565", "0.30000000000000004", "4503599627370496.5", "4503599627370497.5",
          "123456789012345678.5", "9999999999999999999", "0.0000000000000000001"})
        expectReadAsStrtodDoes(text);
    std::mt19937_64 random(7);
    for (int i = 0; i < 400000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 20);
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (const int point = static_cast<int>(random() % static_cast<unsigned>(digits)); point > 0)
            text.insert(text.size() - static_cast<std::size_t>(point), 1, '.');
        expectReadAsStrtodDoes(text);
    }
}

// The same for texts of digits, points and other bytes at the lengths read a word at a time, and
// the shorter ones that lie in one word with what follows them: a text is a number exactly when
// it is digits with at most one point and a digit somewhere.
TEST(ValueParsingTest, TextsWithOtherBytesAreRefusedWhereverTheyLie)
{
    std::mt19937_64 random(13);
    constexpr std::string_view bytes("0123456789.x\0\x80", 14);
    for (int i = 0; i < 300000; ++i) {
        std::string text(1 + random() % 18, '0');
        for (char& c : text)
            c = random() % 4 == 0 ? bytes[random() % bytes.size()] : static_cast<char>('0' + random() % 10);
        const bool number = text.find_first_not_of("0123456789.") == std::string::npos &&
                            std::count(text.begin(), text.end(), '.') <= 1 &&
                            text.find_first_of("0123456789") != std::string::npos;
        const Parsed<std::optional<double>> parsed = readCell(text);
        ASSERT_EQ(parsed.ok(), number) << testing::PrintToString(text);
        if (number) {
            ASSERT_EQ(*parsed.value, std::strtod(text.c_str(), nullptr)) << text;
        }
    }
}

// Read where it lies, a number ends at the first byte that is not part of it, and at the end of
// the bytes at hand, whatever lies after them; the same digits as a cell make the same double.
TEST(ValueParsingTest, APlainValueReadWhereItLiesEndsWhereItsTextDoes)
{
    struct Case {
        const char* bytes;
        std::size_t available; // of the bytes, the rest lying past the end
        std::ptrdiff_t length; // of the number read; -1: none
    };
    for (const Case& c :
         {Case{"19.8066,", 8, 7}, Case{"-19.806584\n", 11, 10}, Case{"1.5e3,", 6, 3}, Case{"12345,", 6, 5},
          Case{"12.5", 2, 2}, Case{"12.5", 3, -1}, Case{"12.,", 4, -1}, Case{"7", 1, 1}, Case{"-", 1, -1},
          Case{",", 1, -1}, Case{".5,", 3, -1}, Case{"0.1234567890123456,", 19, 18},
          Case{"0.12345678901234567,", 20, -1}, Case{"94.27820639031112,", 18, 17}, Case{"123456789.25;", 13, 12},
          Case{"12345678.123456789x", 19, 18}, Case{"1.2.3", 5, 3}, Case{"20.5 ", 5, 4},
          // W with the first of F in one word, then the next eight and the last few.
          Case{"20.059259583316759,", 19, 18}, Case{"20.0592595833167591234", 18, 18},
          Case{"1.2345678901234567,", 19, 18}, Case{"1234567.123456789012,", 21, 20},
          Case{"1234567.1234567890123,", 22, -1}, Case{"123.4567890123456,", 18, 17}}) {
        const std::string padded = c.bytes + std::string(16, '9');
        double value = 0.0;
        const char* const stop = readPlainValueAt(padded.data(), padded.data() + c.available, value);
        if (c.length < 0) {
            EXPECT_EQ(stop, nullptr) << c.bytes;
            continue;
        }
        ASSERT_EQ(stop, padded.data() + c.length) << c.bytes;
        const std::string text(padded.data(), static_cast<std::size_t>(c.length));
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << c.bytes << ": " << value;
    }
}

using BadValueCase = drevane_test::RefusedText;

class RefusesValue : public testing::TestWithParam<BadValueCase> {};

TEST_P(RefusesValue, WithTheReason)
{
    EXPECT_EQ(parseValue(GetParam().text).error, GetParam().error);
}

constexpr std::string_view malformed = "is not a number";

INSTANTIATE_TEST_SUITE_P(
    ValueParsingTest, RefusesValue,
    testing::Values(BadValueCase{"abc", malformed}, BadValueCase{"1.2.3", malformed}, BadValueCase{"1e", malformed},
                    BadValueCase{"++1", malformed}, BadValueCase{"+-1", malformed}, BadValueCase{"1 2", malformed},
                    BadValueCase{"0x10", malformed}, BadValueCase{"1,5", malformed}, BadValueCase{"in", malformed},
                    BadValueCase{"+", malformed}, BadValueCase{"-", malformed}, BadValueCase{"--1", malformed},
                    BadValueCase{"12345.67x", malformed}, BadValueCase{"1234x.678", malformed},
                    BadValueCase{"1e400", outOfRangeError}, BadValueCase{"-1e400", outOfRangeError}));

} // namespace
