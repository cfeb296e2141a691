/*
 * Turns a day count into a calendar date with integer arithmetic alone, in years that start on 1
 * March, so that a leap day comes last.
 */
#include "text/CivilTime.h"

namespace quorvel::drevane::decimate {

static_assert(eraZeroTo1601 + daysFrom1601To1970 == 719'468, "1970-01-01 lies 719 468 days after 0000-03-01");

CivilDate civilFromDays(unsigned long long days)
{
    const unsigned long long fromEraStart = days + eraZeroTo1601;
    const unsigned long long era = fromEraStart / daysPerEra;
    const auto dayOfEra = static_cast<unsigned>(fromEraStart % daysPerEra);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Day 306 gives March-based month 10, which is January, and day 1; January and February belong
    // to the next calendar year.
    const unsigned marchMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * marchMonth + 2) / 5 + 1;
    const unsigned month = marchMonth < 10 ? marchMonth + 3 : marchMonth - 9;
    return {era * 400 + yearOfEra + (month <= 2), month, day};
}

} // namespace quorvel::drevane::decimate
