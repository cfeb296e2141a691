#include "text/CivilTime.h"

namespace quorvel::drevane::decimate {
namespace {

// Era 0 of the proleptic Gregorian calendar began on 0000-03-01, this many days before
// 1601-01-01.
constexpr std::int64_t eraZeroTo1601 = 584'694;
constexpr std::int64_t daysPerEra = 146'097;

static_assert(eraZeroTo1601 + daysFrom1601To1970 == 719'468, "1970-01-01 lies 719 468 days after 0000-03-01");

} // namespace

bool isLeapYear(unsigned year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned daysInMonth(unsigned year, unsigned month)
{
    if (month == 2)
        return isLeapYear(year) ? 29 : 28;
    // 31 for the odd months up to July and the even ones from August.
    return 30 + ((month + (month >> 3)) & 1);
}

// Counted in 400-year eras that start on 1 March, so that the leap day ends a year.
std::int64_t daysFromCivil(unsigned year, unsigned month, unsigned day)
{
    const unsigned marchYear = year + 400 - (month <= 2);
    const unsigned era = marchYear / 400;
    const unsigned yearOfEra = marchYear % 400;
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years were added above, to keep the arithmetic unsigned.
    return static_cast<std::int64_t>(era) * daysPerEra + dayOfEra - eraZeroTo1601 - daysPerEra;
}

CivilDate civilFromDays(unsigned long long days)
{
    const unsigned long long fromEraStart = days + eraZeroTo1601;
    const unsigned long long era = fromEraStart / daysPerEra;
    const auto dayOfEra = static_cast<unsigned>(fromEraStart % daysPerEra);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned marchMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * marchMonth + 2) / 5 + 1;
    const unsigned month = marchMonth < 10 ? marchMonth + 3 : marchMonth - 9;
    return {era * 400 + yearOfEra + (month <= 2), month, day};
}

Parsed<unsigned long long> ticksOfCivilTime(const CivilTime& time)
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
