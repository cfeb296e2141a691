// drevane-decimate on the forms of times that recorders write: one small recording per form,
// read as a user runs the program, with the rows it writes or the place of its refusal.
#include "ProgramRun.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace drevane_test;

// However many threads read the input and decimate it, in chunks whose edges fall anywhere.
constexpr const char* readings[] = {"--threads 1", "--threads 3 --chunk-bytes 7"};

// A case for either suite, filled in by position, so a new field belongs after err or every case
// shifts. The suites use two fields differently. ReadsTimes feeds input through standard input and
// compares err with the whole of standard error; RefusesTimes writes input to a file and adds the
// file name and the line end around err itself.
struct TimeCase {
    // Shown only beside a test, through PrintTo. No name generator is passed to the suites, so the
    // tests themselves are numbered from 0 within their instantiation, and inserting a case
    // renumbers those after it.
    const char* name;
    // Pasted unescaped into a shell command by run(), hence the single quotes around patterns:
    // without them '%d.%m.%Y %H:%M' would reach the program as two arguments.
    const char* arguments;
    std::string input;
    // The csv output; with an error, what was written before it.
    std::string output;
    // Standard error, which names the input "-".
    std::string err = {};

    // GoogleTest finds this friend by argument-dependent lookup when it describes the parameter;
    // without it the struct would be dumped as raw bytes.
    friend void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }
};

// SetUp of the base makes a fresh scratch folder for each case, but both readings of a case share
// it: run() overwrites its stdin, stdout and stderr files, so a Result has to be copied out of
// them before the next run, as run() does.
class ReadsTimes : public DrevaneDecimateTest, public testing::WithParamInterface<TimeCase> {};

// The rows are stamped with the end of their period, after an opening row without a value at the
// start of the first one. In DateOnly the values 1 and 3 of 2012-01-01 become their mean 2 at
// 2012-01-02, and the 2 of 2012-01-02 stands at 2012-01-03.
TEST_P(ReadsTimes, AsTheirFormSays)
{
    // Both readings have to give the same bytes. A date such as 2012-01-01 is 10 bytes long, so
    // chunks of 7 bytes are sure to cut it somewhere.
    for (const char* reading : readings) {
        SCOPED_TRACE(reading);
        // The lone "-" names standard input as the file to read. With --close-last the period
        // still open at the end of the input is written too, which is where the last expected row
        // comes from.
        const Result result =
            run(fmt::format("-f csv --close-last {} {} -", reading, GetParam().arguments), GetParam().input);
        // The checks are EXPECT rather than ASSERT, so a wrong status still lets the rows and the
        // messages be compared and shown.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, GetParam().output);
        // Cases that leave err out expect silence, so a stray warning fails them even when the
        // rows are right.
        EXPECT_EQ(result.err, GetParam().err);
    }
}

// A time without a zone counts as UTC here: 01:00 and 01:30Z in one column lie half an hour apart.
// The fraction is read by its digits, so 47,75 is 47.75 s, whose 500 ms period ends at 48. Periods
// before 1970 must be rounded down, not toward zero: 1958-03-29T12:00:00.5 belongs to the day that
// starts on 03-29, where cutting toward 1970 would give 03-30.
INSTANTIATE_TEST_SUITE_P(
    IsoForms, ReadsTimes,
    testing::Values(TimeCase{"DateOnly", "--period 1d", "date,v\n2012-01-01,1\n2012-01-01,3\n2012-01-02,2\n",
                             "time,v\n2012-01-01T00:00:00Z,\n2012-01-02T00:00:00Z,2\n2012-01-03T00:00:00Z,2\n"},
                    TimeCase{"MinutesWithoutSeconds", "--period 30min",
                             "t,v\n2010-01-01T01:00,1\n2010-01-01T01:30Z,2\n",
                             "time,v\n2010-01-01T01:00:00Z,\n2010-01-01T01:30:00Z,1\n2010-01-01T02:00:00Z,2\n"},
                    TimeCase{"Slashes", "--period 1h", "t;v\n2010/01/01 00:00;1\n2010/01/01 01:00:00;2\n",
                             "time,v\n2010-01-01T00:00:00Z,\n2010-01-01T01:00:00Z,1\n2010-01-01T02:00:00Z,2\n"},
                    TimeCase{"DecimalCommaBeforeTheFraction", "--period 500ms --decimal-comma",
                             "Zeit;v\n2024-05-01 15:39:47,260;1,5\n2024-05-01 15:39:47,75;2\n",
                             "time,v\n2024-05-01T15:39:47Z,\n2024-05-01T15:39:47.5Z,1.5\n2024-05-01T15:39:48Z,2\n"},
                    // Dates before 1970 are read and written back as they were.
                    TimeCase{"Before1970", "--period 1d", "t,v\n1958-03-29T12:00:00.5Z,1\n1958-03-30T00:00:00Z,2\n",
                             "time,v\n1958-03-29T00:00:00Z,\n1958-03-30T00:00:00Z,1\n1958-03-31T00:00:00Z,2\n"},
                    TimeCase{"FirstDayOfTheClock", "--period 1d", "t,v\n1601-01-01,1\n",
                             "time,v\n1601-01-01T00:00:00Z,\n1601-01-02T00:00:00Z,1\n"},
                    // 2024-05-01 is a Wednesday: its week began on Monday 2024-04-29.
                    TimeCase{"WeeksBeginOnMondays", "--period 7d", "t,v\n2024-05-01T12:00:00Z,1\n2024-05-06,2\n",
                             "time,v\n2024-04-29T00:00:00Z,\n2024-05-06T00:00:00Z,1\n2024-05-13T00:00:00Z,2\n"}));

// A zone in the text wins over --utc-offset, which then only sets how times are written:
// 14:00+02:00 and 12:00Z are the same instant, so their values 1 and 2 share one period and give
// 1.5 at 18:00+05:00. Without a zone the offset also says how to read the clock. On the
// twelve-hour clock 12:30 PM stays 12:30, while 1:30 PM becomes 13:30.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ReadsTimes,
    testing::Values(
        TimeCase{"UsDates", "--period 1d --time-format '%m/%d/%Y'", "Date,Close\n2/27/2003,1.5\n2/28/2003,2.5\n",
                 "time,Close\n2003-02-27T00:00:00Z,\n2003-02-28T00:00:00Z,1.5\n2003-03-01T00:00:00Z,2.5\n"},
        TimeCase{"TwelveHourClock", "--period 1h --time-format '%m/%d/%Y %I:%M:%S %p'",
                 "t,v\n2/27/2003 11:30:00 AM,1\n2/27/2003 12:30:00 PM,2\n2/27/2003 1:30:00 PM,3\n",
                 "time,v\n2003-02-27T11:00:00Z,\n2003-02-27T12:00:00Z,1\n2003-02-27T13:00:00Z,2\n"
                 "2003-02-27T14:00:00Z,3\n"},
        TimeCase{"EuropeanDatesAndMinutes", "--period 1h --time-format '%d.%m.%Y %H:%M'",
                 "Zeit;T\n30.06.2000 12:34;1\n30.06.2000 13:34;2\n",
                 "time,T\n2000-06-30T12:00:00Z,\n2000-06-30T13:00:00Z,1\n2000-06-30T14:00:00Z,2\n"},
        TimeCase{"CompactDatesWeeklyBefore1970", "--period 7d --time-format '%Y%m%d'",
                 "date,co2\n19580329,315.71\n19580405,317.45\n19580412,317.5\n",
                 "time,co2\n1958-03-24T00:00:00Z,\n1958-03-31T00:00:00Z,315.71\n"
                 "1958-04-07T00:00:00Z,317.45\n1958-04-14T00:00:00Z,317.5\n"},
        // Without a year, as strptime has it: 1900.
        TimeCase{"DayOfYearAndHhmm", "--period 1h --time-format '%j %H%M'", "doy hhmm,v\n032 1230,1\n032 1330,2\n",
                 "time,v\n1900-02-01T12:00:00Z,\n1900-02-01T13:00:00Z,1\n1900-02-01T14:00:00Z,2\n"},
        TimeCase{"ZonesInThePattern", "--period 1h --utc-offset +05:00 --time-format '%Y-%m-%d %H:%M%z'",
                 "t,v\n2024-05-01 14:00+02:00,1\n2024-05-01 12:00Z,2\n",
                 "time,v\n2024-05-01T17:00:00+05:00,\n2024-05-01T18:00:00+05:00,1.5\n"},
        TimeCase{"RecordersClockWithoutAZone", "--period 1h --utc-offset +02:00 --time-format '%d.%m.%Y %H:%M'",
                 "t;v\n01.05.2024 14:00;1\n", "time,v\n2024-05-01T14:00:00+02:00,\n2024-05-01T15:00:00+02:00,1\n"}));

// The two fields are joined by one space in the order that --time-column lists them, not in file
// order: 2,1 puts the date before the time of day. Spaces around a field are dropped, and both
// columns leave the output. For 840, %H cannot take 84 as an hour, so it takes 8 and leaves 40 for
// the minutes; day 346 of 1900 is December 12.
INSTANTIATE_TEST_SUITE_P(
    TwoColumns, ReadsTimes,
    testing::Values(
        TimeCase{"DateAndHhmmByPattern", "--period 1h --time-column date,time --time-format '%m/%d/%y %H%M'",
                 "date,time,v\n01/06/93,0000,1\n01/06/93,0100,2\n",
                 "time,v\n1993-01-06T00:00:00Z,\n1993-01-06T01:00:00Z,1\n1993-01-06T02:00:00Z,2\n"},
        TimeCase{"IsoDateAndTimeByPosition", "--period 1h --time-column 2,1",
                 "time of day,date,v\n12:00:00,2024-05-01,1\n13:00, 2024-05-01 ,2\n",
                 "time,v\n2024-05-01T12:00:00Z,\n2024-05-01T13:00:00Z,1\n2024-05-01T14:00:00Z,2\n"},
        // HHMM without its leading zero, as strptime reads it.
        TimeCase{"DayOfYearAndHhmmWithoutZeros", "--period 1h --time-column day,time --time-format '%j %H%M'",
                 "day,time,temp\n346,840,36.33\n346,950,36.34\n",
                 "time,temp\n1900-12-12T08:00:00Z,\n1900-12-12T09:00:00Z,36.33\n1900-12-12T10:00:00Z,36.34\n"},
        // A name with a comma in it is one column.
        TimeCase{"ANameWithAComma", "--period 1s --time-column 't,s'", "\"t,s\",v\n1,2\n", "time,v\n1,\n2,2\n"}));

// Read as seconds, 19580329 lies in day 226 from zero, which runs from 226 * 86400 = 19526400 to
// 19612800. The warning does not change the rows or the status 0. A time on an edge opens the next
// period: 604800 is exactly 7 days, so its value appears at 1209600.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadsTimes,
    testing::Values(
        TimeCase{"DatesAsNumbersWarn", "--period 1d", "date,v\n19580329,1\n", "time,v\n19526400,\n19612800,1\n",
                 "drevane-decimate: warning: the times look like dates written YYYYMMDD (\"19580329\" at "
                 "line 2) but are read as numbers in --time-unit s; --time-format '%Y%m%d' reads them as "
                 "dates\n"},
        // Told they are numbers, they are read without a word.
        TimeCase{"DatesAsNumbersWhenTold", "--period 1d --time-format number", "date,v\n19580329,1\n",
                 "time,v\n19526400,\n19612800,1\n"},
        // Numbers keep their zero: periods of 7 days from time 0.
        TimeCase{"NumericWeeks", "--period 7d", "t,v\n0,1\n604800,2\n", "time,v\n0,\n604800,1\n1209600,2\n"}));

// Numbers count from 1970 when written as dates, and dates to 1970 when written as numbers.
INSTANTIATE_TEST_SUITE_P(OtherOutputTimes, ReadsTimes,
                         testing::Values(TimeCase{"DatesBefore1970AsNumbers", "--period 1d --output-time number",
                                                  "t,v\n1958-03-29T12:00:00Z,1\n1958-03-30T12:00:00Z,2\n",
                                                  "time,v\n-371174400,\n-371088000,1\n-371001600,2\n"},
                                         TimeCase{"NumbersAsDates", "--period 1d --output-time iso", "t,v\n0.5,1\n",
                                                  "time,v\n1970-01-01T00:00:00Z,\n1970-01-02T00:00:00Z,1\n"},
                                         // Past the last date counted from 1601, the years go on.
                                         TimeCase{"NumbersBeyondTheLastDate", "--period 1s --output-time iso",
                                                  "t,v\n1840000000000,1\n",
                                                  "time,v\n60277-04-12T07:06:40Z,\n60277-04-12T07:06:41Z,1\n"}));

// Here err holds the place and the message only, and output what had been written when the program
// stopped.
class RefusesTimes : public DrevaneDecimateTest, public testing::WithParamInterface<TimeCase> {};

TEST_P(RefusesTimes, AtTheirPlace)
{
    // run() changes into the scratch folder first, so the bare name input.csv finds this file. It
    // is written once, as both readings only read it.
    writeFile("input.csv", GetParam().input);
    for (const char* reading : readings) {
        SCOPED_TRACE(reading);
        const Result result = run(fmt::format("-f csv {} {} input.csv", reading, GetParam().arguments));
        // Kept apart from the -1 that run() reports when the command did not exit normally.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, GetParam().output);
        // The whole of standard error is compared, so several threads must still yield a single
        // message, about the same row as one thread does.
        EXPECT_EQ(result.err, "input.csv:" + GetParam().err + "\n");
    }
}

// The header row is out before the first time is judged. The place is row:field, not a character
// position: 30.06.2000 in the second field gives 2:2, and a joined time is placed at the first of
// its two columns. In 01/06/93 both numbers could be months, so two patterns are offered; in
// 06/30/2000 the 30 can only be a day, so one is.
INSTANTIATE_TEST_SUITE_P(
    FirstRows, RefusesTimes,
    testing::Values(
        TimeCase{"DayAndMonthEitherWay", "", "date,v\n01/06/93,1\n", "time,v\n",
                 "2:1: error: time \"01/06/93\" is a date whose day and month could be either way round: give "
                 "--time-format '%m/%d/%y' or '%d/%m/%y'"},
        TimeCase{
            "MonthFirst", "", "date,v\n06/30/2000,1\n", "time,v\n",
            "2:1: error: time \"06/30/2000\" is a date that needs its pattern, since not every row tells the order "
            "of its day and month: give --time-format '%m/%d/%Y'"},
        TimeCase{"DateAndTimeInTwoColumns", "--time-column 2,3", "v,date,time\n1,30.06.2000,12:34\n", "time,v\n",
                 "2:2: error: time \"30.06.2000 12:34\" is a date that needs its pattern, since not every row tells "
                 "the order of its day and month: give --time-format '%d.%m.%Y %H:%M'"},
        TimeCase{"NeitherNumberNorDate", "", "t,v\n12h30,1\n", "time,v\n",
                 "2:1: error: time \"12h30\" is neither a number nor a date and time of the forms tried (YYYY-MM-DD or "
                 "YYYY/MM/DD, optionally with T or a space and HH:MM[:SS[.fraction]], then Z, +HH:MM or nothing); "
                 "give its form with --time-format PATTERN, such as '%d.%m.%Y %H:%M:%S'"},
        TimeCase{"Before1601", "", "t,v\n1600-12-31T23:59:59Z,1\n", "time,v\n",
                 "2:1: error: time \"1600-12-31T23:59:59Z\" is before 1601-01-01T00:00:00Z, the first time of the "
                 "clock"}));

// The first row is good, so its opening row without a value is out, but its own value 1 is not,
// since its period was still open. In 2360 the hour 23 is fine and the minute 60 is refused, with
// the joined text quoted. A bare 5 would do as a number in a column of its own, but the first time
// has already settled that this column holds dates.
INSTANTIATE_TEST_SUITE_P(
    LaterRows, RefusesTimes,
    testing::Values(TimeCase{"NotThePattern", "--time-format '%d.%m.%Y %H:%M'",
                             "t;v\n30.06.2000 12:34;1\n30.06.2000;2\n", "time,v\n2000-06-30T12:34:00Z,\n",
                             "3:1: error: time \"30.06.2000\" does not fit the pattern '%d.%m.%Y %H:%M'"},
                    TimeCase{"NoSuchDayByPattern", "--time-format '%m/%d/%Y'", "t,v\n02/28/2001,1\n02/29/2001,2\n",
                             "time,v\n2001-02-28T00:00:00Z,\n",
                             "3:1: error: time \"02/29/2001\" has a day that its month does not have"},
                    TimeCase{
                        "Before1601ByPattern", "--time-format '%Y%m%d'", "t,v\n16010101,1\n16001231,2\n",
                        "time,v\n1601-01-01T00:00:00Z,\n",
                        "3:1: error: time \"16001231\" is before 1601-01-01T00:00:00Z, the first time of the clock"},
                    TimeCase{"SecondColumnOfAJoinedTime", "--time-column d,t --time-format '%m/%d/%y %H%M'",
                             "d,t,v\n01/06/93,0000,1\n01/06/93,2360,2\n", "time,v\n1993-01-06T00:00:00Z,\n",
                             "3:1: error: time \"01/06/93 2360\" has a minute outside 00 to 59"},
                    TimeCase{"NumberAfterADate", "", "t,v\n2012-01-01,1\n5,2\n", "time,v\n2012-01-01T00:00:00Z,\n",
                             "3:1: error: time \"5\" is not a date and time, as the column's first time is"}));

// These are found from the header alone, so the place is row 1 and not even the output's header is
// written. Positions and names may be mixed in --time-column, so 1 and t have to be resolved to
// columns before they can be seen to be the same. The second time column is as closed to --columns
// as the first: u is refused at 1:2.
INSTANTIATE_TEST_SUITE_P(
    Columns, RefusesTimes,
    testing::Values(TimeCase{"SameColumnTwice", "--time-column 1,t", "t,v\n1,2\n", "",
                             "1: error: --time-column 1,t: both name column 1"},
                    TimeCase{"NoSuchSecondColumn", "--time-column t,x", "t,v\n1,2\n", "",
                             "1: error: --time-column: no column \"x\" in the header, whose columns are \"t\", \"v\""},
                    TimeCase{"SecondTimeColumnChosenAsQuantity", "--time-column t,u --columns u", "t,u,v\n1,2,3\n", "",
                             "1:2: error: --columns: \"u\" is the time column"}));

} // namespace
