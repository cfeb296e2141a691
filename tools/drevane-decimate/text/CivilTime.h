// Dates and times of day as Timestamp ticks: 100 ns counted from 1601-01-01T00:00:00Z, the
// epoch of the host's own clock, so that every date from 1601 on has a tick. Whole days from
// there fall on midnight UTC, and weeks begin on Mondays (1601-01-01 was one). Numeric times
// are not dates and keep their own zero.
#pragma once

#include "text/Parsed.h"

#include <cstdint>
#include <string_view>

namespace quorvel::drevane::decimate {

inline constexpr std::int64_t ticksPerSecond = 10'000'000;
inline constexpr std::int64_t secondsPerDay = 86'400;
inline constexpr std::int64_t ticksPerDay = secondsPerDay * ticksPerSecond;
inline constexpr unsigned firstYear = 1601;
// 1970-01-01T00:00:00Z, for clocks that count from there.
inline constexpr std::int64_t daysFrom1601To1970 = 134'774;
inline constexpr unsigned long long unixEpochTicks = daysFrom1601To1970 * ticksPerDay;
inline constexpr int maxOffsetMinutes = 23 * 60 + 59;

inline constexpr std::string_view beforeFirstYearError = "is before 1601-01-01T00:00:00Z, the first time of the clock";

// A date and time of day as written, on a clock `offsetMinutes` east of UTC: a year of 0 to
// 9999, and `fractionTicks` below a second. What a pattern leaves out is 1900-01-01 00:00:00.
struct CivilTime {
    unsigned year = 1900;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    std::int64_t fractionTicks = 0;
    int offsetMinutes = 0;
};

struct CivilDate {
    unsigned long long year;
    unsigned month;
    unsigned day;
};

// Era 0 of the proleptic Gregorian calendar began on 0000-03-01, this many days before
// 1601-01-01; an era is 400 years.
inline constexpr std::int64_t eraZeroTo1601 = 584'694;
inline constexpr std::int64_t daysPerEra = 146'097;

// The date `days` after 1601-01-01.
[[nodiscard]] CivilDate civilFromDays(unsigned long long days);

// Inline from here on: every time read passes through them.

[[nodiscard]] inline bool isLeapYear(unsigned year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

[[nodiscard]] inline unsigned daysInMonth(unsigned year, unsigned month)
{
    if (month == 2)
        return isLeapYear(year) ? 29 : 28;
    // 31 for the odd months up to July and the even ones from August.
    return 30 + ((month + (month >> 3)) & 1);
}

// Days from 1601-01-01 to a valid date of years 0 to 9999: negative before 1601. Counted in
// eras that start on 1 March, so that the leap day ends a year.
[[nodiscard]] inline std::int64_t daysFromCivil(unsigned year, unsigned month, unsigned day)
{
    const unsigned marchYear = year + 400 - (month <= 2);
    const unsigned era = marchYear / 400;
    const unsigned yearOfEra = marchYear % 400;
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years were added above, to keep the arithmetic unsigned.
    return static_cast<std::int64_t>(era) * daysPerEra + dayOfEra - eraZeroTo1601 - daysPerEra;
}

// The time's ticks, or which of its fields is out of range (month, day of its month, hour,
// minute, second up to 59, offset up to ±23:59), or that it lies before 1601.
[[nodiscard]] inline Parsed<unsigned long long> ticksOfCivilTime(const CivilTime& time)
{
    if (time.month == 0 || time.month > 12)
        return {0, "has a month outside 01 to 12"};
    if (time.day == 0 || time.day > daysInMonth(time.year, time.month))
        return {0, "has a day that its month does not have"};
    if (time.hour > 23)
        return {0, "has an hour outside 00 to 23"};
    if (time.minute > 59)
        return {0, "has a minute outside 00 to 59"};
    if (time.second > 59)
        return {0, "has a second outside 00 to 59"};
    if (time.offsetMinutes > maxOffsetMinutes || time.offsetMinutes < -maxOffsetMinutes)
        return {0, "has a UTC offset outside -23:59 to +23:59"};

    // Four-digit years end long before the last Timestamp, so only the epoch bounds the range.
    const std::int64_t seconds = daysFromCivil(time.year, time.month, time.day) * secondsPerDay + time.hour * 3600 +
                                 time.minute * 60 + time.second - std::int64_t{time.offsetMinutes} * 60;
    const std::int64_t ticks = seconds * ticksPerSecond + time.fractionTicks;
    if (ticks < 0)
        return {0, beforeFirstYearError};
    return {static_cast<unsigned long long>(ticks), {}};
}

} // namespace quorvel::drevane::decimate
