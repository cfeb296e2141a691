/*
 * Checks how chooseValueAxis and chooseTimeAxis place and label ticks for a given range and pixel
 * length. The tests pass widthOf or heightOf to the chooser as its measure of a label, then hand
 * the same function to expectLabelsApart, so the spacing is judged by the sizes the chooser worked
 * with. Two parameterized suites hold tables of ranges with the labels they should give, and
 * single tests cover lone values, time units and shifted times. Time positions and ranges are in
 * 100 ns ticks, and utcTicks turns calendar dates into them, counted from 1601.
 */
#include "plot/AxisTicks.h"

#include "text/CivilTime.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate::plot;
using quorvel::drevane::decimate::daysFrom1601To1970;
using quorvel::drevane::decimate::TimeUnit;
using quorvel::drevane::decimate::unixEpochTicks;

namespace {

// Labels as a 7-pixel-per-character font would set them with some room around them across a
// time axis, and stacked 13 pixels high along a value axis.
double widthOf(const AxisTick& tick)
{
    // The longer of the two lines decides the width: "23:58" above "2026-05-01" takes 10
    // characters, 82 pixels, while "23:59" with an empty second line takes 47. A date under a
    // label can therefore force a wider step.
    return 7.0 * static_cast<double>(std::max(tick.label.size(), tick.secondLine.size())) + 12;
}

// The label does not matter here, so neighbours on a value axis need the same distance everywhere:
// 13 pixels plus labelGap.
double heightOf(const AxisTick&)
{
    return 13;
}

// Keeps the order of the ticks, so comparing the result with a list checks order and number as
// well as text.
std::vector<std::string> labelsOf(const Axis& axis)
{
    std::vector<std::string> labels;
    for (const AxisTick& tick : axis.ticks) {
        labels.push_back(tick.label);
    }
    return labels;
}

// Treats labels as centred on their ticks: neighbours need half of each extent plus labelGap
// between them. The distance is scaled from axis units to pixels, so ticks 20 apart on an axis
// from 0 to 100 over 200 pixels are 40 pixels apart. The axis must have high above low, or the
// division is by zero. With fewer than two ticks nothing is compared, so callers check the number
// of ticks themselves where it matters.
void expectLabelsApart(const Axis& axis, double length, const LabelExtent& extent)
{
    for (std::size_t i = 1; i < axis.ticks.size(); ++i) {
        const double distance = (axis.ticks[i].position - axis.ticks[i - 1].position) / (axis.high - axis.low) * length;
        EXPECT_GE(distance, (extent(axis.ticks[i]) + extent(axis.ticks[i - 1])) / 2 + labelGap)
            << axis.ticks[i - 1].label << " and " << axis.ticks[i].label;
    }
}

struct ValueCase {
    double low;
    double high;
    double length;
    std::vector<std::string> labels; // empty: only the properties every axis has are checked

    // GoogleTest finds this by argument-dependent lookup and uses it to name the range in its
    // messages; otherwise it would dump the bytes of the struct.
    friend void PrintTo(const ValueCase& c, std::ostream* out) { *out << '[' << c.low << ", " << c.high << ']'; }
};

class ChoosesValueTicks : public testing::TestWithParam<ValueCase> {};

// Every axis covers its values, has at least two ticks at one 1-2-5 step inside it, and labels
// that are distinct, say the tick's value and keep apart.
TEST_P(ChoosesValueTicks, AtOneRoundStepWithLabelsApart)
{
    const ValueCase& c = GetParam();
    const Axis axis = chooseValueAxis(c.low, c.high, c.length, heightOf);
    // The axis may reach beyond the values but must not cut them off.
    EXPECT_LE(axis.low, c.low);
    EXPECT_GE(axis.high, c.high);
    EXPECT_LT(axis.low, axis.high);
    // An assertion that ends the test, because the next line reads the second tick.
    ASSERT_GE(axis.ticks.size(), 2U);
    const double step = axis.ticks[1].position - axis.ticks[0].position;
    // Divides the step by its power of ten: 20 has the logarithm 1.301, rounded down to 1, which
    // leaves 2. The 1e-9 is for steps that are powers of ten themselves: if rounding puts the
    // logarithm of 0.1 just below -1, floor would give -2 and the mantissa would come out as 10
    // instead of 1.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
        << step;
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
        const AxisTick& tick = axis.ticks[i];
        EXPECT_GE(tick.position, axis.low);
        EXPECT_LE(tick.position, axis.high);
        // Measured from the first tick rather than from the neighbour, so small errors that add up
        // along the axis show too. The tolerance is a share of the step, which lets one bound
        // serve steps of very different sizes.
        EXPECT_NEAR(tick.position, axis.ticks[0].position + static_cast<double>(i) * step, step * 1e-6);
        // A label may round its position by at most a thousandth of a step. Around 1e12 with a
        // span of 1e6 this asks for many more digits than the size of the number suggests.
        EXPECT_NEAR(std::stod(tick.label), tick.position, step * 1e-3) << tick.label;
        distinct.insert(tick.label);
    }
    // The set merges equal labels, so a smaller size means that two ticks read the same.
    EXPECT_EQ(distinct.size(), axis.ticks.size());
    expectLabelsApart(axis, c.length, heightOf);
    if (!c.labels.empty()) {
        EXPECT_EQ(labelsOf(axis), c.labels);
    }
}

// From -3 to 3 the ends are not multiples of the step 2, so the ticks run from -2 to 2 while the
// axis still covers both ends. The cases without labels are those with equal ends, a small span
// far from zero, or an extreme range. The last value, 1e-320, is below the smallest normal double,
// and its labels are those of a range from -1 to 1 around zero.
INSTANTIATE_TEST_SUITE_P(PlotTicks, ChoosesValueTicks,
                         testing::Values(ValueCase{0, 100, 200, {"0", "20", "40", "60", "80", "100"}},
                                         ValueCase{0.1, 0.4, 100, {"0.1", "0.2", "0.3", "0.4"}},
                                         ValueCase{-50, -10, 120, {"-50", "-40", "-30", "-20", "-10"}},
                                         ValueCase{-3, 3, 100, {"-2", "0", "2"}},
                                         ValueCase{1e-9, 5e-9, 150, {"1e-9", "2e-9", "3e-9", "4e-9", "5e-9"}},
                                         ValueCase{0, 1e12, 100, {"0", "5e11", "1e12"}},
                                         ValueCase{1e12, 1e12 + 1e6, 300, {}}, ValueCase{-2.5e-7, 7.5e-7, 100, {}},
                                         ValueCase{42, 42, 200, {}}, ValueCase{0, 0, 200, {}},
                                         ValueCase{-1e-9, -1e-9, 200, {}}, ValueCase{3e12, 3e12, 100, {}},
                                         ValueCase{0.001, 1e12, 500, {}}, ValueCase{-1e300, 1e300, 200, {}},
                                         ValueCase{1e-320, 1e-320, 200, {"-1.0", "-0.5", "0", "0.5", "1.0"}}));

// A single value sits inside a range around it, not on its edge.
TEST(PlotTicksTest, ASingleValueGetsARangeAroundIt)
{
    for (const double value : {0.0, 42.0, -1e-9, 3e12}) {
        const Axis axis = chooseValueAxis(value, value, 200, heightOf);
        EXPECT_LT(axis.low, value);
        EXPECT_GT(axis.high, value);
        // The value has to be in the middle as well, within a share of the range's width, so the
        // same bound fits 1e-9 and 3e12.
        EXPECT_NEAR((axis.low + axis.high) / 2, value, (axis.high - axis.low) * 1e-9);
    }
}

// In the last check, neighbouring doubles near 1.7e19 are 2048 apart, so both ends of the range
// become the same double and the axis is expected to have no ticks.
TEST(PlotTicksTest, TimeInAUnitIsLabelledInThatUnit)
{
    // 0 to 3000 s, labelled in seconds and in milliseconds; positions stay in 100 ns ticks.
    const Axis seconds = chooseTimeAxis(0, 30'000'000'000ULL, TimeLabels{TimeUnit::Seconds}, 1400, widthOf);
    ASSERT_GE(seconds.ticks.size(), 4U);
    for (const AxisTick& tick : seconds.ticks) {
        EXPECT_DOUBLE_EQ(std::stod(tick.label) * 1e7, tick.position);
    }
    // These ticks are 1234.0 to 1235.0 ms. Steps are below a millisecond here, so the first label
    // carries a decimal.
    const Axis milliseconds = chooseTimeAxis(12'340'000, 12'350'000, TimeLabels{TimeUnit::Milliseconds}, 500, widthOf);
    ASSERT_GE(milliseconds.ticks.size(), 2U);
    EXPECT_EQ(milliseconds.ticks.front().label, "1234.0");
    expectLabelsApart(milliseconds, 500, widthOf);
    // Ten ticks of 100 ns are 1000 ns, so the last label stands at the end of the range.
    const Axis nanoseconds = chooseTimeAxis(0, 10, TimeLabels{TimeUnit::Nanoseconds}, 300, widthOf);
    EXPECT_EQ(nanoseconds.ticks.back().label, "1000");
    // A span of a few ticks far from zero has no round steps that a double can count.
    EXPECT_TRUE(chooseTimeAxis(17'000'000'000'000'000'000ULL, 17'000'000'000'000'000'001ULL,
                               TimeLabels{TimeUnit::Nanoseconds}, 300, widthOf)
                    .ticks.empty());
}

// The fraction is in 100 ns ticks, so 5'000'000 adds half a second. The date must not lie before
// 1601, since the result is unsigned.
unsigned long long utcTicks(int year, unsigned month, unsigned day, int hour, int minute, int second = 0,
                            long long fraction = 0)
{
    // Dates count from the clock's epoch, 1601-01-01.
    const auto days =
        date::sys_days{date::year{year} / date::month{month} / date::day{day}}.time_since_epoch().count() +
        daysFrom1601To1970;
    return static_cast<unsigned long long>(((days * 24 + hour) * 60 + minute) * 60 + second) * 10'000'000ULL +
           static_cast<unsigned long long>(fraction);
}

// The labels and second lines run in parallel, one entry per tick, with an empty string where a
// tick has no second line.
struct CalendarCase {
    const char* name;
    unsigned long long begin;
    unsigned long long end;
    double length;
    std::vector<std::string> labels;
    std::vector<std::string> secondLines;

    friend void PrintTo(const CalendarCase& c, std::ostream* out) { *out << c.name; }
};

class ChoosesCalendarTicks : public testing::TestWithParam<CalendarCase> {};

TEST_P(ChoosesCalendarTicks, AtRoundStepsWithTheDateWhereItChanges)
{
    const CalendarCase& c = GetParam();
    // A default TimeLabels names no unit, which gives dates and times of day instead of numbers.
    const Axis axis = chooseTimeAxis(c.begin, c.end, TimeLabels{}, c.length, widthOf);
    EXPECT_EQ(labelsOf(axis), c.labels);
    std::vector<std::string> secondLines;
    for (const AxisTick& tick : axis.ticks) {
        secondLines.push_back(tick.secondLine);
        EXPECT_GE(tick.position, static_cast<double>(c.begin));
        EXPECT_LE(tick.position, static_cast<double>(c.end));
    }
    EXPECT_EQ(secondLines, c.secondLines);
    expectLabelsApart(axis, c.length, widthOf);
}

// The lengths decide the steps. In IntoALeapDay, 12 hours are 75 pixels, and a dated label beside
// a plain one needs 64.5 plus labelGap; 6 hours would be 37.5, less than one plain label of 47.
// Ticks stand at round times, not at the start of the range: from 07:00 on 29 January the first
// daily tick is 01-30. Labels that contain the year, as for months and years, have no second line.
INSTANTIATE_TEST_SUITE_P(PlotTicks, ChoosesCalendarTicks,
                         testing::Values(CalendarCase{"AcrossMidnight",
                                                      utcTicks(2026, 5, 1, 23, 58),
                                                      utcTicks(2026, 5, 2, 0, 3),
                                                      600,
                                                      {"23:58", "23:59", "00:00", "00:01", "00:02", "00:03"},
                                                      {"2026-05-01", "", "2026-05-02", "", "", ""}},
                                         CalendarCase{"AcrossAMonthEnd",
                                                      utcTicks(2026, 1, 29, 7, 0),
                                                      utcTicks(2026, 2, 3, 7, 0),
                                                      600,
                                                      {"01-30", "01-31", "02-01", "02-02", "02-03"},
                                                      {"2026", "", "", "", ""}},
                                         CalendarCase{"AcrossAYearEnd",
                                                      utcTicks(2025, 12, 31, 22, 10),
                                                      utcTicks(2026, 1, 1, 2, 0),
                                                      500,
                                                      {"23:00", "00:00", "01:00", "02:00"},
                                                      {"2025-12-31", "2026-01-01", "", ""}},
                                         CalendarCase{"IntoALeapDay",
                                                      utcTicks(2028, 2, 28, 0, 0),
                                                      utcTicks(2028, 3, 1, 0, 0),
                                                      300,
                                                      {"00:00", "12:00", "00:00", "12:00", "00:00"},
                                                      {"2028-02-28", "", "2028-02-29", "", "2028-03-01"}},
                                         CalendarCase{"Months",
                                                      utcTicks(2025, 10, 1, 0, 0),
                                                      utcTicks(2026, 5, 1, 0, 0),
                                                      600,
                                                      {"2025-10", "2025-11", "2025-12", "2026-01", "2026-02", "2026-03",
                                                       "2026-04", "2026-05"},
                                                      {"", "", "", "", "", "", "", ""}},
                                         CalendarCase{"FractionsOfASecond",
                                                      utcTicks(2026, 5, 1, 12, 0, 0),
                                                      utcTicks(2026, 5, 1, 12, 0, 1),
                                                      600,
                                                      {"12:00:00.0", "12:00:00.2", "12:00:00.4", "12:00:00.6",
                                                       "12:00:00.8", "12:00:01.0"},
                                                      {"2026-05-01", "", "", "", "", ""}},
                                         CalendarCase{"Seconds",
                                                      utcTicks(2026, 5, 1, 12, 0, 3, 5'000'000),
                                                      utcTicks(2026, 5, 1, 12, 0, 20),
                                                      400,
                                                      {"12:00:05", "12:00:10", "12:00:15", "12:00:20"},
                                                      {"2026-05-01", "", "", ""}},
                                         CalendarCase{"Years",
                                                      utcTicks(2001, 3, 1, 0, 0),
                                                      utcTicks(2031, 3, 1, 0, 0),
                                                      300,
                                                      {"2005", "2010", "2015", "2020", "2025", "2030"},
                                                      {"", "", "", "", "", ""}}));

// The labels show the data's ticks moved by the shift, and stay at the data's ticks: Unix
// seconds as dates (1777679880 s is 2026-05-01 23:58 UTC), dates on a clock east of UTC, and
// numbers with the shift a pipeline added to align its periods taken back out.
TEST(PlotTicksTest, ShiftedTimesAreLabelledWhereTheDataPutsThem)
{
    constexpr long long second = 10'000'000;
    constexpr long long minute = 60 * second;
    struct Case {
        const char* name;
        long long begin, end; // the data's ticks
        TimeLabels labels;
        std::vector<std::string> expected;
        std::size_t tick; // one tick, and the data's tick it stands at
        long long at;
        const char* unit;
    };
    const long long unixBegin = 1'777'679'880 * second;
    // The same instant on the calendar, from 1601.
    const long long calendarBegin = unixBegin + static_cast<long long>(unixEpochTicks);
    // The labels are given as unit, shift in ticks and UTC offset in minutes. The shift already
    // contains the offset: 330 minutes added to the begin of the second case give 23:58, and the
    // 330 after it shows in the unit. In the third case the begin of 30 s is labelled 0, so the
    // tick labelled 20 stands at 50 s.
    const Case cases[] = {
        {"UnixSecondsAsDates",
         unixBegin,
         unixBegin + 5 * minute,
         {std::nullopt, static_cast<long long>(unixEpochTicks), 0},
         {"23:58", "23:59", "00:00", "00:01", "00:02", "00:03"},
         2,
         unixBegin + 2 * minute,
         "UTC"},
        {"DatesOnAClockEastOfUtc",
         calendarBegin - 330 * minute,
         calendarBegin - 325 * minute,
         {std::nullopt, 330 * minute, 330},
         {"23:58", "23:59", "00:00", "00:01", "00:02", "00:03"},
         2,
         calendarBegin - 328 * minute,
         "UTC+05:30"},
        {"NumbersWithTheAlignmentTakenOut",
         30 * second,
         330 * second,
         {TimeUnit::Seconds, -30 * second, 0},
         {"0", "20", "40", "60", "80", "100", "120", "140", "160", "180", "200", "220", "240", "260", "280", "300"},
         1,
         50 * second,
         "s"},
    };
    for (const Case& c : cases) {
        const Axis axis = chooseTimeAxis(static_cast<unsigned long long>(c.begin),
                                         static_cast<unsigned long long>(c.end), c.labels, 600, widthOf);
        EXPECT_EQ(labelsOf(axis), c.expected) << c.name;
        // Guards the index below; a failure here ends the test before the remaining cases.
        ASSERT_GT(axis.ticks.size(), c.tick) << c.name;
        // Exact comparison works because these times are whole seconds, multiples of 128 ticks,
        // which a double holds without rounding up to 2^60.
        EXPECT_EQ(axis.ticks[c.tick].position, static_cast<double>(c.at)) << c.name;
        // A time axis ends exactly at the data's ends, while a value axis may be wider.
        EXPECT_EQ(axis.low, static_cast<double>(c.begin)) << c.name;
        EXPECT_EQ(axis.high, static_cast<double>(c.end)) << c.name;
        EXPECT_EQ(timeLabelUnit(c.labels), c.unit) << c.name;
    }
    // An offset west of UTC: -480 minutes are eight hours, written with the sign and two digits
    // for the hours.
    EXPECT_EQ(timeLabelUnit({std::nullopt, 0, -480}), "UTC-08:00");
}

} // namespace
