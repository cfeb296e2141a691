/*
 * Checks the conversion between decimal time texts and whole ticks of 100 ns, in both directions.
 * Tables of cases pin down the rounding, the accepted spellings, the limits and the error texts of
 * parseTime, and the exact output of appendTime. A randomized test holds parseTime and its
 * shortcut readPlainTime against a reference, scaleToInteger applied to what parseDecimalNumber
 * reads. The shortcut may decline a text, but what it accepts has to equal the reference.
 */
#include "text/TimeParsing.h"
#include "support/RefusedText.h"
#include "text/DecimalTicks.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>

using namespace quorvel::drevane::decimate;

namespace {

// This is 18446744073709551615 ticks, or 1844674407370.9551615 seconds; the cases at the upper
// limit are written around that number.
constexpr unsigned long long maxTicks = std::numeric_limits<unsigned long long>::max();

struct TimeCase {
    const char* text;
    TimeUnit unit;
    unsigned long long ticks;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const TimeCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

class ParsesTime : public testing::TestWithParam<TimeCase> {};

TEST_P(ParsesTime, ToTheNearestTick)
{
    const Parsed<unsigned long long> time = parseTime(GetParam().text, GetParam().unit);
    // ASSERT ends the test on a refusal, so the value of a failed parse is not compared.
    ASSERT_TRUE(time.ok()) << time.error;
    EXPECT_EQ(time.value, GetParam().ticks);
}

// With 10'000'000 ticks to the second, 15E-8 s is 1.5 ticks and becomes 2. Rounding comes before
// the range check: 1844674407370.95516154999 s lies 0.4999 ticks above maxTicks and still gives
// maxTicks. The huge exponents must not cause an error where the number is zero or vanishes.
INSTANTIATE_TEST_SUITE_P(
    TimeParsingTest, ParsesTime,
    testing::Values(TimeCase{"0", TimeUnit::Seconds, 0}, TimeCase{"1", TimeUnit::Seconds, 10'000'000},
                    TimeCase{"12.3", TimeUnit::Seconds, 123'000'000}, TimeCase{"0.0000001", TimeUnit::Seconds, 1},
                    // Ties go away from zero, so 0.5 and 2.5 ticks round up; just below a tie rounds down.
                    TimeCase{"0.00000005", TimeUnit::Seconds, 1}, TimeCase{"0.00000025", TimeUnit::Seconds, 3},
                    TimeCase{"0.0000000499999999999", TimeUnit::Seconds, 0},
                    TimeCase{"1e3", TimeUnit::Seconds, 10'000'000'000}, TimeCase{"15E-8", TimeUnit::Seconds, 2},
                    TimeCase{"+2", TimeUnit::Seconds, 20'000'000}, TimeCase{" 3\t", TimeUnit::Seconds, 30'000'000},
                    TimeCase{"-0", TimeUnit::Seconds, 0}, TimeCase{"000.1000", TimeUnit::Seconds, 1'000'000},
                    TimeCase{".5", TimeUnit::Seconds, 5'000'000}, TimeCase{"5.", TimeUnit::Seconds, 50'000'000},
                    TimeCase{"1e-999999999999", TimeUnit::Seconds, 0}, TimeCase{"0e999999999999", TimeUnit::Seconds, 0},
                    TimeCase{"1844674407370.9551615", TimeUnit::Seconds, maxTicks},
                    TimeCase{"1844674407370.95516154999", TimeUnit::Seconds, maxTicks},
                    TimeCase{"1", TimeUnit::Milliseconds, 10'000}, TimeCase{"0.00005", TimeUnit::Milliseconds, 1},
                    TimeCase{"1", TimeUnit::Microseconds, 10}, TimeCase{"0.04", TimeUnit::Microseconds, 0},
                    TimeCase{"100", TimeUnit::Nanoseconds, 1}, TimeCase{"149", TimeUnit::Nanoseconds, 1},
                    TimeCase{"150", TimeUnit::Nanoseconds, 2}, TimeCase{"49.999", TimeUnit::Nanoseconds, 0},
                    TimeCase{"1844674407370955161500", TimeUnit::Nanoseconds, maxTicks}));

using BadTimeCase = drevane_test::RefusedText;

class RefusesTime : public testing::TestWithParam<BadTimeCase> {};

TEST_P(RefusesTime, WithTheReason)
{
    // The whole message is compared, so rewording one in the parser means changing it here too.
    EXPECT_EQ(parseTime(GetParam().text, TimeUnit::Seconds).error, GetParam().error);
}

constexpr std::string_view malformed = "is not a decimal number";

// 1844674407370.95516155 s is maxTicks and a half, which rounds up and out of range. The sign is
// judged before rounding: -0.00000001 s is a tenth of a tick and would round to 0, yet it is
// refused as negative, while -0 is accepted above.
INSTANTIATE_TEST_SUITE_P(TimeParsingTest, RefusesTime,
                         testing::Values(BadTimeCase{"", malformed}, BadTimeCase{"abc", malformed},
                                         BadTimeCase{"1.2.3", malformed}, BadTimeCase{"1e", malformed},
                                         BadTimeCase{"1e+", malformed}, BadTimeCase{".", malformed},
                                         BadTimeCase{"e5", malformed}, BadTimeCase{"nan", malformed},
                                         BadTimeCase{"inf", malformed}, BadTimeCase{"0x10", malformed},
                                         BadTimeCase{"1 2", malformed}, BadTimeCase{"+-1", malformed},
                                         BadTimeCase{"1,5", malformed}, BadTimeCase{"12345.67x", malformed},
                                         BadTimeCase{"1234567.x", malformed}, BadTimeCase{"123.4567.", malformed},
                                         BadTimeCase{"-1", "is negative"}, BadTimeCase{"-0.00000001", "is negative"},
                                         BadTimeCase{"1844674407370.9551616", outOfRangeError},
                                         BadTimeCase{"1844674407370.95516155", outOfRangeError},
                                         BadTimeCase{"99999999999999999999999999999", outOfRangeError},
                                         BadTimeCase{"1e999999999999", outOfRangeError}));

// Plain times take a path of their own; in every unit and at every length it must give what the
// exact decimal conversion gives.
TEST(TimeParsingTest, PlainTimesAsTheExactConversionGivesThem)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) {
        // The largest time in nanoseconds, 1844674407370955161500, has 22 digits, so texts of up
        // to this length can reach the limit in every unit.
        const int digits = 1 + static_cast<int>(random() % 22);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        // The number of digits after the point, 0 meaning no point at all. It stays below the
        // number of digits, so at least one digit is left in front: "1234" with 3 becomes "1.234".
        if (const int point = static_cast<int>(random() % static_cast<unsigned>(digits)); point > 0)
            text.insert(text.size() - static_cast<std::size_t>(point), 1, '.');
        // A unit is 10^tickExponent ticks of 100 ns.
        for (const auto& [unit, tickExponent] :
             {std::pair{TimeUnit::Seconds, 7}, std::pair{TimeUnit::Milliseconds, 4},
              std::pair{TimeUnit::Microseconds, 1}, std::pair{TimeUnit::Nanoseconds, -2}}) {
            const Parsed<unsigned long long> exact =
                scaleToInteger(parseDecimalNumber(text).value, tickExponent, maxTicks);
            const Parsed<unsigned long long> time = parseTime(text, unit);
            // Texts beyond the range take part as well: both ways then have to refuse with the
            // same error.
            ASSERT_EQ(time.error, exact.error) << text << " in " << definitionOf(unit).name;
            ASSERT_EQ(time.value, exact.value) << text << " in " << definitionOf(unit).name;
            // As a CSV field, followed by padding of digits that must not be taken in.
            const std::string padded = text + std::string(8, '9');
            // A false return is no failure, as the plain path may leave a text to the full parser.
            // If it accepts one, the exact conversion must have succeeded too, or an overflow
            // would pass as a time.
            if (unsigned long long ticks = 0;
                readPlainTime(std::string_view(padded).substr(0, text.size()), unit, ticks)) {
                ASSERT_TRUE(exact.ok()) << text << " in " << definitionOf(unit).name;
                ASSERT_EQ(ticks, exact.value) << text << " in " << definitionOf(unit).name;
            }
        }
    }
}

struct TimeTextCase {
    unsigned long long ticks;
    TimeUnit unit;
    // Both the expected output and the input for reading back, so it must be the exact spelling
    // appendTime chooses, without trailing zeros.
    const char* text;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const TimeTextCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

class WritesTime : public testing::TestWithParam<TimeTextCase> {};

TEST_P(WritesTime, ExactlyWithoutTrailingZerosAndReadsBackTheSame)
{
    // The x shows that appendTime adds to the string and keeps what is already in it.
    std::string text = "x";
    appendTime(text, GetParam().ticks, GetParam().unit);
    EXPECT_EQ(text, std::string("x") + GetParam().text);

    // Reads the expected text, not the one just written, so a mistake in writing does not show up
    // as one in reading.
    const Parsed<unsigned long long> back = parseTime(GetParam().text, GetParam().unit);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value, GetParam().ticks);
}

// 123 ticks at 10'000 to the millisecond are 0.0123 ms. In nanoseconds a tick is 100, so no
// fraction can arise, and maxTicks takes two digits more than the count itself.
INSTANTIATE_TEST_SUITE_P(TimeParsingTest, WritesTime,
                         testing::Values(TimeTextCase{0, TimeUnit::Seconds, "0"},
                                         TimeTextCase{1, TimeUnit::Seconds, "0.0000001"},
                                         TimeTextCase{15'000'000, TimeUnit::Seconds, "1.5"},
                                         TimeTextCase{maxTicks, TimeUnit::Seconds, "1844674407370.9551615"},
                                         TimeTextCase{10'000, TimeUnit::Milliseconds, "1"},
                                         TimeTextCase{123, TimeUnit::Milliseconds, "0.0123"},
                                         TimeTextCase{15, TimeUnit::Microseconds, "1.5"},
                                         TimeTextCase{0, TimeUnit::Nanoseconds, "0"},
                                         TimeTextCase{1, TimeUnit::Nanoseconds, "100"},
                                         TimeTextCase{maxTicks, TimeUnit::Nanoseconds, "1844674407370955161500"}));

} // namespace
