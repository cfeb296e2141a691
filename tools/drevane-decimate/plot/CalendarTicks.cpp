// Calendar steps: fractions of a second at 1-2-5 steps, then the divisors of a minute, an hour
// and a day, then days, weeks, months and years. Every step up to a day divides a day, so ticks
// that are multiples of the step from the clock's epoch (1601-01-01, a Monday) fall on round
// times of every day, and weeks on Mondays.
#include "plot/AxisTicks_p.h"

#include "text/CivilTime.h"

#include <date/date.h>
#include <fmt/format.h>

#include <string>
#include <vector>

namespace quorvel::drevane::decimate::plot::detail {

namespace {

// Positions count 100 ns ticks, so ten million of them make a second.
constexpr unsigned long long ticksPerSecond = 10'000'000;
constexpr unsigned long long ticksPerMinute = 60 * ticksPerSecond;
constexpr unsigned long long ticksPerHour = 60 * ticksPerMinute;
constexpr unsigned long long ticksPerDay = 24 * ticksPerHour;

// The parts of a date or time that a label spells out. Minute serves the whole-hour steps too,
// since they are labelled HH:MM as well.
enum class LabelStyle { FractionOfSecond, Second, Minute, Day, Month, Year };

// One calendar step. Exactly one of `ticks` and `months` is nonzero in the steps built below:
// months and years differ in length, so they are counted in months and turned into ticks one by
// one.
struct CalendarStep {
    unsigned long long ticks = 0; // a fixed step, or 0 for a step of `months`
    int months = 0;
    LabelStyle style = LabelStyle::Second;
    int fractionDigits = 0;
};

// Lists the steps from finest to coarsest. chooseCalendarAxis takes the first that fits, so a new
// step has to go in at its place by length.
std::vector<CalendarStep> calendarSteps()
{
    std::vector<CalendarStep> steps;
    unsigned long long power = 1;
    // `digits` falls as `power` grows, so each step gets just the decimals it needs: at 7 digits
    // the steps are 1, 2 and 5 ticks (100, 200 and 500 ns), at 1 digit they are 0.1, 0.2 and 0.5
    // s.
    for (int digits = 7; digits >= 1; --digits, power *= 10) {
        for (const unsigned long long mantissa : {1ULL, 2ULL, 5ULL}) {
            steps.push_back({mantissa * power, 0, LabelStyle::FractionOfSecond, digits});
        }
    }
    for (const unsigned long long seconds : {1ULL, 2ULL, 5ULL, 10ULL, 15ULL, 30ULL}) {
        steps.push_back({seconds * ticksPerSecond, 0, LabelStyle::Second, 0});
    }
    for (const unsigned long long minutes : {1ULL, 2ULL, 5ULL, 10ULL, 15ULL, 30ULL}) {
        steps.push_back({minutes * ticksPerMinute, 0, LabelStyle::Minute, 0});
    }
    for (const unsigned long long hours : {1ULL, 2ULL, 3ULL, 6ULL, 12ULL}) {
        steps.push_back({hours * ticksPerHour, 0, LabelStyle::Minute, 0});
    }
    for (const unsigned long long days : {1ULL, 2ULL, 7ULL, 14ULL}) {
        steps.push_back({days * ticksPerDay, 0, LabelStyle::Day, 0});
    }
    for (const int months : {1, 2, 3, 6}) {
        steps.push_back({0, months, LabelStyle::Month, 0});
    }
    for (const int years : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000}) {
        steps.push_back({0, 12 * years, LabelStyle::Year, 0});
    }
    return steps;
}

// The date that holds this tick. The division drops the time of day, and the subtraction moves the
// day count from 1601 to the 1970 origin of sys_days, so tick 0 gives 1601-01-01.
date::year_month_day dayOf(unsigned long long ticks)
{
    return date::year_month_day{
        date::sys_days{date::days{static_cast<long long>(ticks / ticksPerDay) - daysFrom1601To1970}}};
}

std::string dateText(const date::year_month_day& day)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

// Writes the clock time, cutting off whatever is finer than the style shows rather than rounding
// it.
std::string timeOfDayText(unsigned long long ticks, LabelStyle style, int fractionDigits)
{
    const unsigned long long ofDay = ticks % ticksPerDay;
    const unsigned long long hours = ofDay / ticksPerHour;
    const unsigned long long minutes = ofDay % ticksPerHour / ticksPerMinute;
    if (style == LabelStyle::Minute) {
        return fmt::format("{:02}:{:02}", hours, minutes);
    }
    std::string text = fmt::format("{:02}:{:02}:{:02}", hours, minutes, ofDay % ticksPerMinute / ticksPerSecond);
    if (style == LabelStyle::FractionOfSecond) {
        unsigned long long fraction = ofDay % ticksPerSecond;
        // The fraction starts as seven digits of 100 ns; one division drops one digit. For 50,000
        // ticks and three digits, four divisions leave 5, which the zero padding below writes as
        // .005.
        for (int digits = 7; digits > fractionDigits; --digits) {
            fraction /= 10;
        }
        text += fmt::format(".{:0{}}", fraction, fractionDigits);
    }
    return text;
}

// The label, and below it the date or the year on the first tick and wherever it changes.
std::vector<AxisTick> labelledTicks(const std::vector<unsigned long long>& positions, const CalendarStep& step)
{
    std::vector<AxisTick> ticks;
    std::string previousContext;
    for (const unsigned long long at : positions) {
        AxisTick& tick = ticks.emplace_back();
        tick.position = static_cast<double>(at);
        const date::year_month_day day = dayOf(at);
        std::string context;
        switch (step.style) {
        case LabelStyle::FractionOfSecond:
        case LabelStyle::Second:
        case LabelStyle::Minute:
            tick.label = timeOfDayText(at, step.style, step.fractionDigits);
            context = dateText(day);
            break;
        case LabelStyle::Day:
            // Cuts the leading "YYYY-" of a four-digit year, leaving MM-DD; the year goes to the
            // second line instead.
            tick.label = dateText(day).substr(5);
            context = fmt::format("{:04}", static_cast<int>(day.year()));
            break;
        case LabelStyle::Month:
            tick.label = dateText(day).substr(0, 7);
            break;
        case LabelStyle::Year:
            tick.label = fmt::format("{:04}", static_cast<int>(day.year()));
            break;
        }
        // Month and Year labels leave the context empty, equal to the initial previousContext, so
        // they get no second line. For the other styles the first tick differs from it and is
        // given one.
        if (context != previousContext) {
            tick.secondLine = context;
            previousContext = context;
        }
    }
    return ticks;
}

// First tick of a month, where monthIndex counts months from January of year 0: 1601 * 12 = 19212
// is January 1601 and gives tick 0.
unsigned long long monthStart(long long monthIndex)
{
    const date::year_month_day first{date::year{static_cast<int>(monthIndex / 12)},
                                     date::month{static_cast<unsigned>(monthIndex % 12 + 1)}, date::day{1}};
    return static_cast<unsigned long long>(date::sys_days{first}.time_since_epoch().count() + daysFrom1601To1970) *
           ticksPerDay;
}

// Estimates the tick count before any tick is built, so that a tiny step over a long range does
// not fill a huge vector. Months count as 28 days, their shortest, so the estimate never comes out
// too low. A quotient of 199 still passes and means at most 200 ticks. Needs begin <= end, since
// the difference is unsigned.
bool tooFine(unsigned long long begin, unsigned long long end, const CalendarStep& step)
{
    const unsigned long long shortest =
        step.ticks != 0 ? step.ticks : 28 * ticksPerDay * static_cast<unsigned>(step.months);
    return (end - begin) / shortest >= static_cast<unsigned long long>(maxTicks);
}

// Ticks are kept as whole ticks until labelled: a double cannot hold every tick of today.
std::vector<unsigned long long> tickPositions(unsigned long long begin, unsigned long long end,
                                              const CalendarStep& step)
{
    std::vector<unsigned long long> ticks;
    if (step.ticks != 0) {
        // Rounds begin up to a multiple of the step, leaving it alone if it is one already: with a
        // step of 10, 23 gives 30 and 20 stays 20.
        for (unsigned long long at = (begin + step.ticks - 1) / step.ticks * step.ticks; at <= end; at += step.ticks) {
            ticks.push_back(at);
        }
        return ticks;
    }
    const date::year_month_day day = dayOf(begin);
    long long month = static_cast<int>(day.year()) * 12LL + static_cast<unsigned>(day.month()) - 1;
    // When begin lies inside its month, that month's start is off the axis, so the first candidate
    // is the next month.
    if (monthStart(month) < begin) {
        ++month;
    }
    // Rounds up to a multiple of the step counted from year 0, so quarters start in January,
    // April, July and October and year steps fall on round years: a 100-year step from January
    // 1601 starts at 20400, which is 1700.
    month = (month + step.months - 1) / step.months * step.months;
    for (; monthStart(month) <= end; month += step.months) {
        ticks.push_back(monthStart(month));
    }
    return ticks;
}

} // namespace

// Tries the steps from fine to coarse and keeps the first whose labels fit, which gives the
// densest readable axis. Labels are measured only for steps that pass tooFine. The range stays
// exactly [begin, end]; it is not widened to round times.
Axis chooseCalendarAxis(unsigned long long begin, unsigned long long end, double length, const LabelExtent& extent)
{
    Axis axis{static_cast<double>(begin), static_cast<double>(end), {}};
    static const std::vector<CalendarStep> steps = calendarSteps();
    for (const CalendarStep& step : steps) {
        if (tooFine(begin, end, step)) {
            continue;
        }
        std::vector<AxisTick> ticks = labelledTicks(tickPositions(begin, end, step), step);
        if (labelsFit(ticks, axis.low, axis.high, length, extent)) {
            axis.ticks = std::move(ticks);
            return axis;
        }
    }
    // No step fitted: the axis keeps its range but has no ticks.
    return axis;
}

} // namespace quorvel::drevane::decimate::plot::detail
