/*
 * Checks how TimePattern compiles a strptime-like pattern and reads cells by it into ticks.
 * Accepted cells are compared with what parseIsoTime gives for the same moment, so the two readers
 * have to agree on the calendar and on where ticks start. Refused cells and refused patterns are
 * compared by their exact messages. The cell tests get their pattern through one helper that
 * expects it to compile; the last test calls compile itself, since a refusal is the result it
 * wants.
 */
#include "text/TimePattern.h"
#include "text/IsoTime.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace quorvel::drevane::decimate;

namespace {

// A pattern that does not compile is reported as a failure of the running test, and the caller
// gets the pattern %Y in its place, so there is an object to go on with.
TimePattern compiled(const std::string& pattern)
{
    std::string error;
    const std::optional<TimePattern> compiledPattern = TimePattern::compile(pattern, error);
    EXPECT_TRUE(compiledPattern) << pattern << ": " << error;
    // The argument of value_or is evaluated on every call, so "%Y" is compiled and dereferenced
    // even when it is not needed and must itself stay a valid pattern.
    return compiledPattern.value_or(*TimePattern::compile("%Y", error));
}

// The ISO reader is checked against the calendar library on its own.
unsigned long long iso(const char* text)
{
    const Parsed<unsigned long long> time = parseIsoTime(text);
    // EXPECT rather than ASSERT, which can only be used in a function returning void. A mistyped
    // ISO text in a case is therefore reported here, and the test goes on with whatever value came
    // back.
    EXPECT_TRUE(time.ok()) << text << ": " << time.error;
    return time.value;
}

struct PatternCase {
    const char* pattern;
    const char* cell;
    const char* time;
    // Minutes ahead of UTC for a cell that gives no offset: with 120, 14:00 is 12:00Z.
    int defaultOffsetMinutes = 0;
    char decimalPoint = '.';

    friend void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.pattern << " on \"" << c.cell << '"'; }
};

class ReadsByPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(ReadsByPattern, AsTheSameTimeInIso)
{
    const PatternCase& c = GetParam();
    const Parsed<unsigned long long> time = compiled(c.pattern).parse(c.cell, c.defaultOffsetMinutes, c.decimalPoint);
    ASSERT_TRUE(time.ok()) << time.error;
    EXPECT_EQ(time.value, iso(c.time));
}

// %y turns 68 into 2068 but 69 into 1969. %b takes short and full month names in any case, so SEP
// and september both give month 9. 16010101 is the first day accepted; the day before it is among
// the refused cells below.
INSTANTIATE_TEST_SUITE_P(
    Dates, ReadsByPattern,
    testing::Values(PatternCase{"%m/%d/%Y", "06/30/2000", "2000-06-30"},
                    PatternCase{"%m/%d/%Y", " 2/27/2003 ", "2003-02-27"},
                    PatternCase{"%d.%m.%Y %H:%M", "30.06.2000 12:34", "2000-06-30T12:34"},
                    // A blank matches any run of blanks, even none.
                    PatternCase{"%d.%m.%Y %H:%M", "30.06.2000 \t 12:34", "2000-06-30T12:34"},
                    PatternCase{"%d.%m.%Y %H:%M", "30.06.200012:34", "2000-06-30T12:34"},
                    PatternCase{"%Y%m%d", "19580329", "1958-03-29"}, PatternCase{"%Y%m%d", "16010101", "1601-01-01"},
                    PatternCase{"%m/%d/%y %H%M", "01/06/93 0000", "1993-01-06"}, PatternCase{"%y", "68", "2068-01-01"},
                    PatternCase{"%y", "69", "1969-01-01"}, PatternCase{"%d %b %Y", "05 May 2024", "2024-05-05"},
                    PatternCase{"%d %b %Y", "5 september 2024", "2024-09-05"},
                    PatternCase{"%d-%b-%Y", "05-SEP-2024", "2024-09-05"}, PatternCase{"%Y%%", "2024%", "2024-01-01"}));

// What a pattern leaves out is 1900-01-01 00:00:00, as strptime has it.
INSTANTIATE_TEST_SUITE_P(DaysOfTheYear, ReadsByPattern,
                         testing::Values(PatternCase{"%j %H%M", "032 1230", "1900-02-01T12:30"},
                                         PatternCase{"%j %H%M", "60 0000", "1900-03-01"},
                                         PatternCase{"%Y-%j", "2024-060", "2024-02-29"},
                                         PatternCase{"%Y-%j", "2024-366", "2024-12-31"},
                                         PatternCase{"%H:%M:%S", "15:39:47", "1900-01-01T15:39:47"}));

// Numbers right before numbers take no more digits than their range, as strptime's do: times of
// day written HHMM without their leading zero.
INSTANTIATE_TEST_SUITE_P(
    NumbersSideBySide, ReadsByPattern,
    testing::Values(PatternCase{"%j %H%M", "346 840", "1900-12-12T08:40"},
                    PatternCase{"%j %H%M", "346 2350", "1900-12-12T23:50"},
                    PatternCase{"%H%M", "100", "1900-01-01T10:00"}, PatternCase{"%Y%m%d", "2024131", "2024-01-31"},
                    PatternCase{"%m%d%Y", "1312024", "2024-01-31"},
                    PatternCase{"%m/%d/%Y %I:%M:%S %p", "2/27/2003 1:30:00 PM", "2003-02-27T13:30"},
                    PatternCase{"%I:%M%p", "12:05am", "1900-01-01T00:05"},
                    PatternCase{"%I:%M %p", "12:05 pm", "1900-01-01T12:05"}));

// %S takes a fraction without %f being written, and with the comma as decimal point it still
// accepts a point. Fractions round to the nearest tick: .000000049 is 0.49 ticks and gives 0,
// .00000005 is half a tick and gives 1. An offset in the cell is subtracted, so 14:00+02:00 is
// 12:00Z, and it wins over the default, as Z does over 120.
INSTANTIATE_TEST_SUITE_P(
    FractionsAndZones, ReadsByPattern,
    testing::Values(PatternCase{"%H:%M:%S", "15:39:47,260", "1900-01-01T15:39:47.26", 0, ','},
                    PatternCase{"%H:%M:%S", "15:39:47.260", "1900-01-01T15:39:47.26", 0, ','},
                    PatternCase{"%d.%m.%Y %H:%M:%S", "01.02.2003 04:05:06.0000005", "2003-02-01T04:05:06.0000005"},
                    PatternCase{"%H:%M:%S.%f", "12:00:00.123", "1900-01-01T12:00:00.123"},
                    PatternCase{"%H:%M:%S,%f", "12:00:00,000000049", "1900-01-01T12:00:00"},
                    PatternCase{"%H:%M:%S.%f", "12:00:00.00000005", "1900-01-01T12:00:00.0000001"},
                    PatternCase{"%Y-%m-%dT%H:%M:%S%z", "2024-05-01T14:00:00+02:00", "2024-05-01T12:00:00Z"},
                    PatternCase{"%Y-%m-%dT%H:%M:%S%z", "2024-05-01T14:00:00+0200", "2024-05-01T12:00:00Z"},
                    PatternCase{"%Y-%m-%dT%H:%M:%S%z", "2024-05-01T09:00:00-03", "2024-05-01T12:00:00Z"},
                    PatternCase{"%Y-%m-%dT%H:%M:%S%z", "2024-05-01T12:00:00Z", "2024-05-01T12:00:00Z", 120},
                    // Without %z the recorder's clock counts.
                    PatternCase{"%Y-%m-%d %H:%M", "2024-05-01 14:00", "2024-05-01T12:00:00Z", 120}));

struct RefusedCell {
    const char* pattern;
    const char* cell;
    // The whole message, held as a view: the text it refers to must outlive the case, as a string
    // literal does.
    std::string_view error;

    friend void PrintTo(const RefusedCell& c, std::ostream* out) { *out << c.pattern << " on \"" << c.cell << '"'; }
};

class RefusesByPattern : public testing::TestWithParam<RefusedCell> {};

TEST_P(RefusesByPattern, WithTheReason)
{
    const RefusedCell& c = GetParam();
    // Only the cell may be at fault here. A pattern that failed to compile would be reported by
    // compiled(), and the cell would then be read by %Y.
    EXPECT_EQ(compiled(c.pattern).parse(c.cell).error, c.error);
}

// The message quotes the pattern, so this constant serves the cases of %m/%d/%Y alone; the others
// spell out their own.
constexpr std::string_view usDate = "does not fit the pattern '%m/%d/%Y'";

// A cell of the wrong shape gets the message that quotes the pattern, while one of the right shape
// with an impossible value gets a message naming the part. 30/06/2000 has the shape but gives
// month 30. Day 366 is refused under %j without %Y because the year is then 1900, which has 365
// days.
INSTANTIATE_TEST_SUITE_P(
    Cells, RefusesByPattern,
    testing::Values(RefusedCell{"%m/%d/%Y", "", usDate}, RefusedCell{"%m/%d/%Y", "06/30/2000x", usDate},
                    RefusedCell{"%m/%d/%Y", "06-30-2000", usDate}, RefusedCell{"%m/%d/%Y", "06/30/", usDate},
                    RefusedCell{"%m/%d/%Y", "006/30/2000", usDate}, RefusedCell{"%m/%d/%Y", "06/30/20000", usDate},
                    RefusedCell{"%m/%d/%Y", "30/06/2000", "has a month outside 01 to 12"},
                    RefusedCell{"%m/%d/%Y", "02/30/2000", "has a day that its month does not have"},
                    RefusedCell{"%d %b %Y", "05 Mai 2024", "does not fit the pattern '%d %b %Y'"},
                    RefusedCell{"%j %H%M", "366 0000", "has a day of the year that its year does not have"},
                    RefusedCell{"%j %H%M", "000 0000", "has a day of the year that its year does not have"},
                    RefusedCell{"%H:%M", "24:00", "has an hour outside 00 to 23"},
                    // Before another number an hour takes what its range allows, so 24 leaves a digit over.
                    RefusedCell{"%H%M", "2400", "does not fit the pattern '%H%M'"},
                    RefusedCell{"%H%M", "0", "does not fit the pattern '%H%M'"},
                    RefusedCell{"%I:%M %p", "13:00 PM", "has an hour outside 1 to 12 (%I)"},
                    RefusedCell{"%I:%M %p", "00:30 AM", "has an hour outside 1 to 12 (%I)"},
                    RefusedCell{"%I:%M %p", "1:30 XM", "does not fit the pattern '%I:%M %p'"},
                    RefusedCell{"%Y%m%d", "16001231", beforeFirstYearError},
                    RefusedCell{"%H:%M:%S", "12:00:00.1234567891", "has more than 9 fraction digits"},
                    RefusedCell{"%H:%M:%S%z", "12:00:00+24:00", "has a UTC offset outside -23:59 to +23:59"}));

// Two different directives can give the same part: %j already settles the month, so %m after it is
// refused, just as %m is after %b. The message names the second of the two.
TEST(TimePatternTest, RefusesPatternsThatCannotReadATime)
{
    // The messages are wrapped in std::string because the elements of the braced list must share
    // one type, and the first message is a concatenation.
    for (const auto& [pattern, error] :
         {std::pair{"%Y-%m-%Q", "has %Q, which is not one of " + std::string(timePatternDirectives)},
          std::pair{"%d.%m.%Y %", std::string("ends in a lone %: write %% for a percent sign")},
          std::pair{"%Y %y", std::string("gives the same part of the time twice (%y)")},
          std::pair{"%j %m", std::string("gives the same part of the time twice (%m)")},
          std::pair{"%b %m", std::string("gives the same part of the time twice (%m)")},
          std::pair{"%H %I", std::string("gives the same part of the time twice (%I)")},
          std::pair{"%H:%M %p", std::string("has %p without %I, the hour it is the half of the day of")},
          std::pair{"%%", std::string("has no directive of a date or a time, such as %Y or %H")}}) {
        // A new string for each pattern, so a message left over from the one before cannot pass
        // for this one's.
        std::string refusal;
        EXPECT_FALSE(TimePattern::compile(pattern, refusal)) << pattern;
        EXPECT_EQ(refusal, error) << pattern;
    }
    EXPECT_TRUE(TimePattern::isPattern("%Y"));
    EXPECT_FALSE(TimePattern::isPattern("iso"));
}

} // namespace
