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

[[nodiscard]] bool isLeapYear(unsigned year);
[[nodiscard]] unsigned daysInMonth(unsigned year, unsigned month);

// Days from 1601-01-01 to a valid date of years 0 to 9999: negative before 1601.
[[nodiscard]] std::int64_t daysFromCivil(unsigned year, unsigned month, unsigned day);
// The date `days` after 1601-01-01.
[[nodiscard]] CivilDate civilFromDays(unsigned long long days);

// The time's ticks, or which of its fields is out of range (month, day of its month, hour,
// minute, second up to 59, offset up to ±23:59), or that it lies before 1601.
[[nodiscard]] Parsed<unsigned long long> ticksOfCivilTime(const CivilTime& time);

} // namespace quorvel::drevane::decimate
