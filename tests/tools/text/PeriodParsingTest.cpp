/*
 * Checks that a period written as a number and a unit is read as an exact count of 100 ns ticks,
 * or refused with a stated reason. One table pairs texts with tick counts and the other pairs
 * texts with messages, each run through its own parameterized suite. Between them they pin down
 * the largest period accepted, that of a signed 64-bit count, and the first ones beyond it.
 */
#include "text/PeriodParsing.h"
#include "support/RefusedText.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace quorvel::drevane::decimate;

namespace {

struct PeriodCase {
    const char* text;
    long long ticks;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const PeriodCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

class ParsesPeriod : public testing::TestWithParam<PeriodCase> {};

// The parser's message is shown if it refuses the text, and the value is then not compared.
TEST_P(ParsesPeriod, ToWholeTicks)
{
    const Parsed<long long> period = parsePeriod(GetParam().text);
    ASSERT_TRUE(period.ok()) << period.error;
    EXPECT_EQ(period.value, GetParam().ticks);
}

// Each value is the number times the ticks of its unit: 0.000000015min is 0.000000015 *
// 600,000,000 = 9, and 0.000000000125d is 108. 922337203685.4775807s is exactly the largest long
// long, which a double could not hold, so the digits must not pass through one.
INSTANTIATE_TEST_SUITE_P(
    PeriodParsingTest, ParsesPeriod,
    testing::Values(PeriodCase{"1s", 10'000'000}, PeriodCase{"500ms", 5'000'000}, PeriodCase{"1.5s", 15'000'000},
                    PeriodCase{"2 min", 1'200'000'000}, PeriodCase{"1.5min", 900'000'000},
                    // A minute is not a power of ten of ticks: the digits are multiplied exactly.
                    PeriodCase{"0.00000001min", 6}, PeriodCase{"0.000000015min", 9}, PeriodCase{"100ns", 1},
                    // Zeros that a tick does not hold are still whole ticks.
                    PeriodCase{"200.000ns", 2}, PeriodCase{"1.50000000000000000000s", 15'000'000},
                    PeriodCase{"1e-7s", 1}, PeriodCase{"1us", 10}, PeriodCase{"0.5us", 5},
                    PeriodCase{"1e3ms", 10'000'000}, PeriodCase{" 2s ", 20'000'000}, PeriodCase{"1h", 36'000'000'000},
                    PeriodCase{"1.5h", 54'000'000'000}, PeriodCase{"1d", 864'000'000'000},
                    PeriodCase{"0.000000000125d", 108}, PeriodCase{"10675199d", 9'223'371'936'000'000'000},
                    PeriodCase{"922337203685.4775807s", std::numeric_limits<long long>::max()}));

using BadPeriodCase = drevane_test::RefusedText;

class RefusesPeriod : public testing::TestWithParam<BadPeriodCase> {};

// Compares the full message, so the order of the parser's checks matters: -0ms must be reported as
// zero, not as negative.
TEST_P(RefusesPeriod, WithTheReason)
{
    EXPECT_EQ(parsePeriod(GetParam().text).error, GetParam().error);
}

constexpr std::string_view notWhole = "is not a whole number of ticks (100 ns)";
constexpr std::string_view malformed = "is not a number followed by a unit (ns, us, ms, s, min, h or d)";

// A value that misses a whole tick is refused: 0.000000011min would be 6.6 ticks. 10675200d is one
// day more than the longest whole number of days that fits. Units are matched by case and in full,
// and "nans" and "infs" must not be read as the special numbers nan and inf in seconds.
INSTANTIATE_TEST_SUITE_P(
    PeriodParsingTest, RefusesPeriod,
    testing::Values(BadPeriodCase{"0s", "is zero"}, BadPeriodCase{"-0ms", "is zero"},
                    BadPeriodCase{"-1s", "is negative"}, BadPeriodCase{"49ns", "is shorter than one tick (100 ns)"},
                    // Nothing is rounded: a period of whole ticks or none.
                    BadPeriodCase{"150ns", notWhole}, BadPeriodCase{"50ns", notWhole}, BadPeriodCase{"250ns", notWhole},
                    BadPeriodCase{"1.00000001s", notWhole}, BadPeriodCase{"15e-8s", notWhole},
                    BadPeriodCase{"1000000001ns", notWhole}, BadPeriodCase{"0.000000011min", notWhole},
                    BadPeriodCase{"0.00000000001d", notWhole}, BadPeriodCase{"922337203685.4775808s", "is too long"},
                    BadPeriodCase{"1e40s", "is too long"}, BadPeriodCase{"", malformed}, BadPeriodCase{"5", malformed},
                    BadPeriodCase{"s", malformed}, BadPeriodCase{"abc", malformed}, BadPeriodCase{"5 hours", malformed},
                    BadPeriodCase{"5MS", malformed}, BadPeriodCase{"5mss", malformed},
                    BadPeriodCase{"1.5.s", malformed}, BadPeriodCase{"nans", malformed},
                    BadPeriodCase{"infs", malformed}, BadPeriodCase{"10675200d", "is too long"},
                    BadPeriodCase{"5D", malformed}));

} // namespace
