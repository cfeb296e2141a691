/*
 * Checks the reading and writing of ISO times as ticks of 100 ns counted from
 * 1601-01-01T00:00:00Z. Tables of texts run through two parameterized suites, one expecting an
 * exact tick and the other an exact error message. The remaining tests cover the date check, the
 * offset option and the writer, and sweep dates, edges and seeded random values. Expected values
 * come mostly from the calendar library, which ticksOf shifts from its 1970 epoch to 1601, so the
 * parser is not checked against its own arithmetic. The round-trip test instead feeds what the
 * writer made back to the parser.
 */
#include "text/IsoTime.h"
#include "support/RefusedText.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>
#include <random>
#include <string>

using namespace quorvel::drevane::decimate;

namespace {

using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;

// Unsigned like the tick counts it divides; the signed constants further down serve for sums that
// may go below zero.
constexpr unsigned long long ticksPerSecond = 10'000'000;
constexpr unsigned long long maxTicks = std::numeric_limits<unsigned long long>::max();
// 9999-12-31T23:59:59.9999999Z, the last time a four-digit year can name.
constexpr unsigned long long lastFourDigitYearTicks = 2'534'023'007'999'999'999ULL + unixEpochTicks;
// 32767-01-01T00:00:00Z, near the end of the calendar library's years.
constexpr unsigned long long lastLibraryYearTicks = 9'718'594'272'000'000'000ULL + unixEpochTicks;

// The calendar library counts from 1970, the ticks from 1601.
unsigned long long ticksOf(date::sys_days day, long long extraTicks = 0)
{
    // For a day before 1970 the signed sum is negative and wraps when made unsigned; adding
    // unixEpochTicks wraps it back. 1601-01-01 is -134774 days, which comes out as 0. The result
    // is meaningful only for times from 1601 on.
    return static_cast<unsigned long long>(std::chrono::duration_cast<Ticks>(day.time_since_epoch()).count() +
                                           extraTicks) +
           unixEpochTicks;
}

std::string isoTime(unsigned long long ticks)
{
    // appendIsoTime adds to what the string holds, so each call starts from an empty one.
    std::string text;
    appendIsoTime(text, ticks);
    return text;
}

// One text with the offset assumed if it names no zone, in minutes east of UTC, and the tick it
// must give.
struct IsoCase {
    const char* text;
    int defaultOffsetMinutes;
    unsigned long long ticks;

    // GoogleTest finds this friend by argument-dependent lookup and names the case by its text
    // instead of printing its bytes.
    friend void PrintTo(const IsoCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

class ParsesIsoTime : public testing::TestWithParam<IsoCase> {};

// The assertion on ok() ends the test with the parser's message, so the value is compared only
// after a successful parse.
TEST_P(ParsesIsoTime, ToTheNearestTick)
{
    const Parsed<unsigned long long> time = parseIsoTime(GetParam().text, GetParam().defaultOffsetMinutes);
    ASSERT_TRUE(time.ok()) << time.error;
    EXPECT_EQ(time.value, GetParam().ticks);
}

using namespace date::literals;
// A calendar date, turned into a day count where it is passed to ticksOf.
constexpr auto may1 = 2024_y / date::May / 1;
// Noon and hour are signed tick counts, so that an expected time can lie before the midnight it is
// counted from, as with -hour.
constexpr long long noon = 12 * 3600 * 10'000'000LL;
constexpr long long hour = 3600 * 10'000'000LL;

// The date and time may be parted by T or one space, blanks around the text are skipped, and a
// missing zone means the default offset, here 0. The two 1601 cases fix the origin: midnight is
// tick 0 and the smallest written fraction is tick 1.
INSTANTIATE_TEST_SUITE_P(
    Formats, ParsesIsoTime,
    testing::Values(IsoCase{"2024-05-01T12:00:00Z", 0, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01 12:00:00Z", 0, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T12:00:00", 0, ticksOf(may1, noon)},
                    IsoCase{" \t2024-05-01T12:00:00.25Z ", 0, ticksOf(may1, noon + 2'500'000)},
                    IsoCase{"1970-01-01T00:00:00Z", 0, unixEpochTicks},
                    IsoCase{"1970-01-01T00:00:00.0000001Z", 0, unixEpochTicks + 1},
                    IsoCase{"1601-01-01T00:00:00Z", 0, 0}, IsoCase{"1601-01-01T00:00:00.0000001Z", 0, 1},
                    IsoCase{"1958-03-29T12:00:00Z", 0, ticksOf(1958_y / date::March / 29, noon)},
                    IsoCase{"2024-02-29T23:59:59Z", 0, ticksOf(2024_y / date::February / 29, 24 * hour - 10'000'000)}));

// UTC is the written time minus the offset, so 14:00+02:00 and 06:30-05:30 are both noon. The
// minutes of an offset take its sign too. At +23:59, midnight of May 1 is 1439 minutes earlier in
// UTC, 00:01 on April 30, hence the negative extra ticks.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ParsesIsoTime,
    testing::Values(IsoCase{"2024-05-01T14:00:00+02:00", 0, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T14:00:00+0200", 0, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T06:30:00-05:30", 0, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T12:00:00-00:00", 0, ticksOf(may1, noon)},
                    // The default offset is for times without a zone only.
                    IsoCase{"2024-05-01T14:00:00", 120, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T12:00:00Z", 120, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T13:00:00+01:00", -300, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T00:00:00+23:59", 0, ticksOf(may1, -(24 * 60 - 1) * 60 * 10'000'000LL)},
                    IsoCase{"1969-12-31T19:00:00-05:00", 0, unixEpochTicks},
                    // An offset may bring a time of the day before the epoch back into range.
                    IsoCase{"1600-12-31T19:00:00-05:00", 0, 0}, IsoCase{"1600-12-31T23:00:00", -60, 0}));

// The date alone is midnight, the seconds may be left out, and slashes may part the date.
INSTANTIATE_TEST_SUITE_P(
    ShorterForms, ParsesIsoTime,
    testing::Values(IsoCase{"2012-01-01", 0, ticksOf(2012_y / date::January / 1)},
                    IsoCase{" 2012-01-01 ", 60, ticksOf(2012_y / date::January / 1, -hour)},
                    IsoCase{"2010-01-01T01:00", 0, ticksOf(2010_y / date::January / 1, hour)},
                    IsoCase{"2010-01-01T01:00Z", 60, ticksOf(2010_y / date::January / 1, hour)},
                    IsoCase{"2010-01-01 02:00+01:00", 0, ticksOf(2010_y / date::January / 1, hour)},
                    IsoCase{"2010/01/01 00:00", 0, ticksOf(2010_y / date::January / 1)},
                    IsoCase{"2015/01/01 01:00:00", 0, ticksOf(2015_y / date::January / 1, hour)},
                    IsoCase{"2015/01/01T01:00:00.5Z", 0, ticksOf(2015_y / date::January / 1, hour + 5'000'000)},
                    IsoCase{"2010/01/01", 0, ticksOf(2010_y / date::January / 1)}));

// A tick is the seventh fraction digit, so the eighth decides the rounding: .12345675 gives
// 1234568 and .12345674 gives 1234567. The last case is written in 1600 but rounds up to tick 0,
// so the check against 1601 has to follow the rounding.
INSTANTIATE_TEST_SUITE_P(
    Rounding, ParsesIsoTime,
    testing::Values(IsoCase{"2024-05-01T12:00:00.1234567Z", 0, ticksOf(may1, noon + 1'234'567)},
                    IsoCase{"2024-05-01T12:00:00.12345675Z", 0, ticksOf(may1, noon + 1'234'568)},
                    IsoCase{"2024-05-01T12:00:00.12345674Z", 0, ticksOf(may1, noon + 1'234'567)},
                    // At 9 digits: a tie rounds away from zero, and the last digit does not decide.
                    IsoCase{"2024-05-01T12:00:00.000000050Z", 0, ticksOf(may1, noon + 1)},
                    IsoCase{"2024-05-01T12:00:00.000000049Z", 0, ticksOf(may1, noon)},
                    IsoCase{"2024-05-01T12:00:00.000000149Z", 0, ticksOf(may1, noon + 1)},
                    IsoCase{"2024-05-01T12:00:00.5Z", 0, ticksOf(may1, noon + 5'000'000)},
                    // Rounding up may carry into the next day, month and year.
                    IsoCase{"2023-12-31T23:59:59.99999995Z", 0, ticksOf(2024_y / date::January / 1)},
                    IsoCase{"1969-12-31T23:59:59.99999995Z", 0, unixEpochTicks},
                    IsoCase{"1600-12-31T23:59:59.99999995Z", 0, 0}));

// 2000 and 2400 are leap years because 400 divides them, while 2100 is not and goes from February
// 28 to March 1. The last case shows that the upper limit is on the written year, not on the tick:
// with -23:59 the UTC time falls 1439 minutes after lastFourDigitYearTicks and is still accepted.
INSTANTIATE_TEST_SUITE_P(LeapYearsAndEnds, ParsesIsoTime,
                         testing::Values(IsoCase{"2000-02-29T00:00:00Z", 0, ticksOf(2000_y / date::February / 29)},
                                         IsoCase{"2400-02-29T00:00:00Z", 0, ticksOf(2400_y / date::February / 29)},
                                         IsoCase{"2100-03-01T00:00:00Z", 0, ticksOf(2100_y / date::March / 1)},
                                         IsoCase{"9999-12-31T23:59:59.9999999Z", 0, lastFourDigitYearTicks},
                                         IsoCase{"9999-12-31T23:59:59.9999999-23:59", 0,
                                                 lastFourDigitYearTicks + (24 * 60 - 1) * 60 * ticksPerSecond}));

using BadIsoCase = drevane_test::RefusedText;

class RefusesIsoTime : public testing::TestWithParam<BadIsoCase> {};

// Parses with no default offset given and compares the whole message, so a change of wording in
// the parser must be made here too.
TEST_P(RefusesIsoTime, WithTheReason)
{
    EXPECT_EQ(parseIsoTime(GetParam().text).error, GetParam().error);
}

// Built from isoTimeForms, so the expected message follows when the list of forms changes.
const std::string malformed = "is not a date and time of the forms " + std::string(isoTimeForms);

// A well-formed text with a value out of range gets the message of that field; a text of the wrong
// shape gets the general one. Day 00 and day 32 count as days the month lacks, and second 60 is
// refused, so leap seconds cannot be written. 1600-12-31T23:59:59.9999999Z is one tick too early,
// and 1601-01-01T00:00:00+00:01 is a minute too early once its offset is taken off.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusesIsoTime,
    testing::Values(
        BadIsoCase{"2023-02-29T00:00:00Z", "has a day that its month does not have"},
        BadIsoCase{"2100-02-29T00:00:00Z", "has a day that its month does not have"},
        BadIsoCase{"2024-04-31T00:00:00Z", "has a day that its month does not have"},
        BadIsoCase{"2024-01-00T00:00:00Z", "has a day that its month does not have"},
        BadIsoCase{"2024-01-32T00:00:00Z", "has a day that its month does not have"},
        BadIsoCase{"2024-13-01T00:00:00Z", "has a month outside 01 to 12"},
        BadIsoCase{"2024-00-01T00:00:00Z", "has a month outside 01 to 12"},
        BadIsoCase{"2024-05-01T24:00:00Z", "has an hour outside 00 to 23"},
        BadIsoCase{"2024-05-01T12:60:00Z", "has a minute outside 00 to 59"},
        BadIsoCase{"2024-05-01T12:00:60Z", "has a second outside 00 to 59"},
        BadIsoCase{"2024-05-01T12:00:00+24:00", "has a UTC offset outside -23:59 to +23:59"},
        BadIsoCase{"2024-05-01T12:00:00-0060", "has a UTC offset outside -23:59 to +23:59"},
        BadIsoCase{"1600-12-31T23:59:59.9999999Z", beforeFirstYearError},
        BadIsoCase{"1601-01-01T00:00:00+00:01", beforeFirstYearError},
        BadIsoCase{"0000-01-01T00:00:00Z", beforeFirstYearError},
        BadIsoCase{"2024-02-30", "has a day that its month does not have"},
        BadIsoCase{"2024/05/01 24:00", "has an hour outside 00 to 23"},
        BadIsoCase{"2024-05-01T12:00:00.1234567891Z", "has more than 9 fraction digits"}, BadIsoCase{"", malformed},
        BadIsoCase{"2024-05/01", malformed}, BadIsoCase{"2024-05-01T12", malformed},
        BadIsoCase{"2024-05-01T12:00:", malformed}, BadIsoCase{"2024-05-01 12:00:0", malformed},
        BadIsoCase{"2024-05-01Z", malformed}, BadIsoCase{"2024-05-01T12:5", malformed},
        BadIsoCase{"2024-05-01T12:00.5", malformed}, BadIsoCase{"2024-05-01.5", malformed},
        BadIsoCase{"2024-5-01T12:00:00Z", malformed}, BadIsoCase{"24-05-01T12:00:00Z", malformed},
        BadIsoCase{"2024-05-01T12:00:0Z", malformed}, BadIsoCase{"2024-05-01T1:00:00Z", malformed},
        BadIsoCase{"20245-05-01T12:00:00Z", malformed}, BadIsoCase{"2024/05-01T12:00:00Z", malformed},
        BadIsoCase{"2024-05-01t12:00:00Z", malformed}, BadIsoCase{"2024-05-01  12:00:00Z", malformed},
        BadIsoCase{"2024-05-01T12.00.00Z", malformed}, BadIsoCase{"2024-05-01T12:00:00.Z", malformed},
        BadIsoCase{"2024-05-01T12:00:00,5Z", malformed}, BadIsoCase{"2024-05-01T12:00:00z", malformed},
        BadIsoCase{"2024-05-01T12:00:00Z junk", malformed}, BadIsoCase{"2024-05-01T12:00:00ZZ", malformed},
        BadIsoCase{"2024-05-01T12:00:00+02", malformed}, BadIsoCase{"2024-05-01T12:00:00+2:00", malformed},
        BadIsoCase{"2024-05-01T12:00:00+02:0", malformed}, BadIsoCase{"2024-05-01T12:00:00+02:000", malformed},
        BadIsoCase{"2024-05-01T12:00:00 +02:00", malformed}, BadIsoCase{"2024-05-01T12:00:00+0a:00", malformed},
        BadIsoCase{"+024-05-01T12:00:00Z", malformed}, BadIsoCase{"2024-05-01T-1:00:00Z", malformed},
        // Syntax is checked before values: text after an impossible date is still malformed.
        BadIsoCase{"2024-13-01T12:00:00Zx", malformed}));

// Only the shape counts: four digits, a separator, two digits, the same separator, two digits.
// That is why 0000-99-99 passes although no such date exists, and why what follows the tenth
// character does not matter. Leading blanks are skipped, but a quote or a letter in front is not.
TEST(IsoTimeTest, LooksLikeADateByItsFirstTenCharacters)
{
    for (const char* text :
         {"2024-05-01", " 2024-05-01T12:00:00Z", "\t0000-99-99 anything", "2024-05-01;1", "2024/05/01 12:00"})
        EXPECT_TRUE(looksLikeIsoDate(text)) << text;
    for (const char* text : {"", "2024-05-0", "1714564800", "12.5", "2024-05-0x", "2024_05-01", "x2024-05-01",
                             "\"2024-05-01\"", "2024-5-01T", "2024/05-01", "01/05/2024"})
        EXPECT_FALSE(looksLikeIsoDate(text)) << text;
}

TEST(IsoTimeTest, ReadsTheOffsetOption)
{
    // The sign covers hours and minutes together: -05:30 is -(5 * 60 + 30) = -330, not -270.
    for (const auto& [text, minutes] :
         {std::pair{"Z", 0}, std::pair{"+00:00", 0}, std::pair{"-00:00", 0}, std::pair{"+02:00", 120},
          std::pair{"-05:30", -330}, std::pair{"+23:59", 1439}, std::pair{" -23:59 ", -1439}}) {
        const Parsed<int> offset = parseUtcOffset(text);
        ASSERT_TRUE(offset.ok()) << text << ": " << offset.error;
        EXPECT_EQ(offset.value, minutes) << text;
    }
    // The option is stricter than the offset inside a time: +0200 is refused here, though
    // parseIsoTime reads it.
    for (const char* text : {"", "z", "+0200", "02:00", "+2:00", "+02:0", "+02:00Z", "UTC", "+02", "++2:00"})
        EXPECT_EQ(parseUtcOffset(text).error, "is not a UTC offset: +HH:MM, -HH:MM or Z") << text;
    // These have the right shape but a value out of range, which gets its own message. The minutes
    // are checked by themselves, so -00:60 is not read as one hour.
    for (const char* text : {"+24:00", "-00:60", "+99:99"})
        EXPECT_EQ(parseUtcOffset(text).error, "is outside -23:59 to +23:59") << text;
}

// Every date of 1601 to 2400 lands on the day the calendar library counts, and every impossible
// day of those months is refused.
TEST(IsoTimeTest, EveryDayFrom1601To2400AsTheCalendarLibraryCountsIt)
{
    // The placeholder only sizes the buffer: 20 characters and the terminating null, exactly
    // filled by a four-digit year.
    char text[] = "YYYY-MM-DDT00:00:00Z";
    // These 800 years are two full 400-year cycles of the Gregorian calendar, so each leap-year
    // rule is met on both sides.
    for (int year = 1601; year <= 2400; ++year) {
        for (unsigned month = 1; month <= 12; ++month) {
            for (unsigned day = 1; day <= 31; ++day) {
                std::snprintf(text, sizeof text, "%04d-%02u-%02uT00:00:00Z", year, month, day);
                const date::year_month_day date{date::year{year}, date::month{month}, date::day{day}};
                const Parsed<unsigned long long> time = parseIsoTime(text);
                ASSERT_EQ(time.ok(), date.ok()) << text;
                // Only a date that exists has a day count to compare; for the others, such as
                // February 30, the refusal checked above is the whole test.
                if (date.ok()) {
                    ASSERT_EQ(time.value, ticksOf(date::sys_days{date})) << text;
                }
            }
        }
    }
}

// Random times of day, fractions and offsets, against the calendar library's arithmetic.
TEST(IsoTimeTest, RandomTimesAsTheCalendarLibraryCountsThem)
{
    // The fixed seed gives the same cases in each run, so a failure can be repeated.
    std::mt19937_64 random(12);
    const auto below = [&random](unsigned limit) { return static_cast<unsigned>(random() % limit); };
    // The dates start at 1600-12-22, ten days before the first tick, and run to about the year
    // 10088, so both refusals below are reached as well as the accepted range.
    for (int i = 0; i < 200'000; ++i) {
        // From a little before 1601 to far beyond 9999.
        const date::year_month_day date{
            date::sys_days{date::days{static_cast<long long>(below(3'100'000)) - daysFrom1601To1970 - 10}}};
        const unsigned hours = below(24), minutes = below(60), seconds = below(60), nanoseconds = below(1'000'000'000);
        // 2879 possible values shifted down by 1439 give -1439 to 1439, which is -23:59 to +23:59.
        const int offset = static_cast<int>(below(2 * 1439 + 1)) - 1439;
        const unsigned fractionDigits = 1 + below(9);
        // Cuts the nine digits down to the number that will be written: 123456789 with three
        // digits becomes 123.
        unsigned fraction = nanoseconds;
        for (unsigned d = fractionDigits; d < 9; ++d)
            fraction /= 10;
        std::string text = date::format("%FT", date::sys_days{date});
        char rest[40];
        // The fraction is padded with zeros to its digit count, or .007 would be written as .7.
        // The sign is printed apart from the absolute value because -30 / 60 is 0 and would lose
        // it; this way it is written -00:30.
        std::snprintf(rest, sizeof rest, "%02u:%02u:%02u.%0*u%c%02d:%02d", hours, minutes, seconds,
                      static_cast<int>(fractionDigits), fraction, offset < 0 ? '-' : '+', std::abs(offset) / 60,
                      std::abs(offset) % 60);
        text += rest;

        // Scales the shortened fraction back, 123 to 123000000. The expected tick must rest on the
        // digits in the text, not on the nanoseconds drawn, since the parser never sees the
        // dropped ones.
        long long writtenNanoseconds = fraction;
        for (unsigned d = fractionDigits; d < 9; ++d)
            writtenNanoseconds *= 10;
        // Taking the offset from the minutes turns the written time into UTC. The minutes are made
        // signed first, as 30 - 120 would wrap in unsigned arithmetic instead of giving -90.
        const auto local = date::sys_days{date} + std::chrono::hours{hours} +
                           std::chrono::minutes{static_cast<int>(minutes) - offset} + std::chrono::seconds{seconds};
        // Adding 50 before dividing by 100 rounds to the nearest tick with ties up: 49 ns gives 0,
        // 50 gives 1 and 149 gives 1. The sum stays signed so that a time before 1601 shows as
        // negative.
        const long long expected = std::chrono::duration_cast<Ticks>(local.time_since_epoch()).count() +
                                   (writtenNanoseconds + 50) / 100 + static_cast<long long>(unixEpochTicks);
        const Parsed<unsigned long long> time = parseIsoTime(text);
        // Decided on the UTC time after offset and rounding, so a date written in 1600 may still
        // be valid and one written on 1601-01-01 may not.
        if (expected < 0) {
            ASSERT_EQ(time.error, beforeFirstYearError) << text;
            continue;
        }
        // Here the written year decides, whatever the offset does: the calendar library writes
        // five digits for it, which the parser refuses.
        if (date.year() > date::year{9999}) {
            ASSERT_FALSE(time.ok()) << text;
            continue;
        }
        ASSERT_TRUE(time.ok()) << text << ": " << time.error;
        ASSERT_EQ(time.value, static_cast<unsigned long long>(expected)) << text;
    }
}

TEST(IsoTimeTest, WritesUtcWithoutTrailingZeros)
{
    // Zeros are dropped from the end of the fraction only, so 1234560 ticks become .123456 and a
    // whole second has no point at all. Years after 9999 are written with five digits, up to the
    // largest tick count, though parseIsoTime does not read them back.
    for (const auto& [ticks, text] :
         {std::pair{ticksOf(may1, noon + 10'000'000), "2024-05-01T12:00:01Z"},
          std::pair{ticksOf(may1, noon + 5'000'000), "2024-05-01T12:00:00.5Z"},
          std::pair{ticksOf(may1, noon + 1), "2024-05-01T12:00:00.0000001Z"},
          std::pair{ticksOf(may1, noon + 1'234'560), "2024-05-01T12:00:00.123456Z"},
          std::pair{unixEpochTicks, "1970-01-01T00:00:00Z"}, std::pair{0ULL, "1601-01-01T00:00:00Z"},
          std::pair{ticksOf(1958_y / date::March / 29), "1958-03-29T00:00:00Z"},
          std::pair{ticksOf(2000_y / date::February / 29, 24 * hour - 1), "2000-02-29T23:59:59.9999999Z"},
          std::pair{lastFourDigitYearTicks, "9999-12-31T23:59:59.9999999Z"},
          std::pair{lastFourDigitYearTicks + 1, "10000-01-01T00:00:00Z"},
          std::pair{maxTicks, "60056-05-28T05:36:10.9551615Z"}})
        EXPECT_EQ(isoTime(ticks), text);

    // Text already in the string must be kept.
    std::string line = "a,";
    appendIsoTime(line, 0);
    EXPECT_EQ(line, "a,1601-01-01T00:00:00Z");
}

// On another clock: its own date and time, then its offset; before the epoch too.
TEST(IsoTimeTest, WritesTimesOnAClockAwayFromUtc)
{
    // Takes signed ticks, since times before 1601 are negative here.
    const auto at = [](long long ticks, int offsetMinutes) {
        std::string text = "a,";
        appendIsoTime(text, ticks, offsetMinutes);
        return text;
    };
    const auto noonOfMay1 = static_cast<long long>(ticksOf(may1, noon));
    EXPECT_EQ(at(noonOfMay1 + 5'000'000, 120), "a,2024-05-01T14:00:00.5+02:00");
    EXPECT_EQ(at(noonOfMay1, -330), "a,2024-05-01T06:30:00-05:30");
    // 12:00 less 23:59 falls at 12:01 of the day before, so the date has to move with the clock.
    EXPECT_EQ(at(noonOfMay1, -(23 * 60 + 59)), "a,2024-04-30T12:01:00-23:59");
    // An offset of zero is written as Z, not +00:00.
    EXPECT_EQ(at(noonOfMay1, 0), "a,2024-05-01T12:00:00Z");
    EXPECT_EQ(at(static_cast<long long>(unixEpochTicks), -120), "a,1969-12-31T22:00:00-02:00");
    // Before the epoch, 1601-01-01.
    EXPECT_EQ(at(0, -120), "a,1600-12-31T22:00:00-02:00");
    // One tick before the epoch must borrow from the day: division that rounds toward zero would
    // leave a fraction of -1 instead of .9999999.
    EXPECT_EQ(at(-1, 0), "a,1600-12-31T23:59:59.9999999Z");
    // 1600 is a leap year, so 366 days back is its first midnight in UTC, shown as 01:00 on a
    // clock one hour ahead.
    EXPECT_EQ(at(-static_cast<long long>(hour) * 24 * 366, 60), "a,1600-01-01T01:00:00+01:00");
}

// Reading back what was written gives the same tick, on both sides of second, day and year
// edges and at the ends of the range.
TEST(IsoTimeTest, EveryTickNearASecondsEdgeReadsBackAsWritten)
{
    for (const unsigned long long edge :
         {ticksPerSecond, unixEpochTicks, ticksOf(may1, noon), ticksOf(2024_y / date::March / 1),
          ticksOf(2100_y / date::January / 1), ticksOf(2401_y / date::January / 1), lastFourDigitYearTicks + 1}) {
        // Goes 20,000 ticks, or 2 ms, to each side. An edge below 20,000 would wrap the unsigned
        // start, so the lowest one used is one second. The second condition stops the last edge
        // where four-digit years end, as later texts cannot be read back.
        for (unsigned long long ticks = edge - 20'000; ticks < edge + 20'000 && ticks <= lastFourDigitYearTicks;
             ++ticks) {
            const std::string text = isoTime(ticks);
            const Parsed<unsigned long long> read = parseIsoTime(text);
            ASSERT_TRUE(read.ok()) << text << ": " << read.error;
            ASSERT_EQ(read.value, ticks) << text;
        }
    }
}

// Random ticks are written as the calendar library writes them, as far as its years go (32767),
// and read back where a four-digit year can name them.
TEST(IsoTimeTest, RandomTicksAsTheCalendarLibraryWritesThem)
{
    std::mt19937_64 random(13);
    for (int i = 0; i < 200'000; ++i) {
        // Four-digit years fill only about 27% of the library's range, so odd rounds draw from
        // them alone to have more ticks read back. The + 1 lets the last such tick be drawn.
        const unsigned long long ticks = random() % (i % 2 == 0 ? lastLibraryYearTicks : lastFourDigitYearTicks + 1);
        const std::string text = isoTime(ticks);
        // The day and the time of day apart, as a day count fits the library's types.
        constexpr unsigned long long ticksPerDay = 86'400 * ticksPerSecond;
        // The largest tick drawn is about 11.4 million days, which fits an int; the day count is
        // then moved from 1601 to 1970.
        const date::sys_days day{date::days{static_cast<int>(ticks / ticksPerDay) - daysFrom1601To1970}};
        const std::chrono::seconds secondOfDay{static_cast<long long>(ticks % ticksPerDay / ticksPerSecond)};
        std::string expected = date::format("%FT%T", day + secondOfDay);
        if (const unsigned long long fraction = ticks % ticksPerSecond; fraction != 0) {
            // Adding ticksPerSecond puts a 1 in front that keeps the leading zeros, and substr
            // removes it: 500 becomes 10000500, then 0000500, and 00005 once the trailing zeros
            // go. The fraction is not zero here, so a digit is always left.
            std::string digits = std::to_string(fraction + ticksPerSecond).substr(1);
            digits.erase(digits.find_last_not_of('0') + 1);
            expected += '.' + digits;
        }
        ASSERT_EQ(text, expected + 'Z');
        if (ticks <= lastFourDigitYearTicks) {
            ASSERT_EQ(parseIsoTime(text).value, ticks) << text;
        }
    }
}

} // namespace
