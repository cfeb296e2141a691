// ISO 8601 times as data loggers write them, to Timestamp ticks (100 ns since
// 1601-01-01T00:00:00Z, CivilTime.h) and back, exactly.
#pragma once

#include "text/CivilTime.h"
#include "text/DecimalTicks.h"

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

// What parseIsoTime reads, for messages.
inline constexpr std::string_view isoTimeForms =
    "YYYY-MM-DD or YYYY/MM/DD, optionally with T or a space and HH:MM[:SS[.fraction]], then Z, +HH:MM or nothing";

// Whether the cell, without the blanks around it, starts with YYYY-MM-DD or YYYY/MM/DD: the
// test that tells a column of dates from a numeric one by its first cell.
[[nodiscard]] bool looksLikeIsoDate(std::string_view cell);

// YYYY-MM-DD, then 'T' or one space, HH:MM:SS, optionally '.' and 1 to 9 fraction digits, then
// 'Z', ±HH:MM, ±HHMM or nothing; blanks around it are ignored. The date alone is midnight, the
// seconds may be left out, and '/' may stand for both '-' of the date. With a `decimalPoint` of
// ',' a comma may stand for the '.'. A time without a zone is on a clock `defaultOffsetMinutes`
// east of UTC. A fraction finer than a tick rounds to the nearest tick, ties away from zero.
// Offsets go up to ±23:59; leap seconds (second 60) are refused. Fails for an impossible date
// or time of day, a malformed offset, a time before 1601, and any other text.
[[nodiscard]] Parsed<unsigned long long> parseIsoTime(std::string_view text, int defaultOffsetMinutes = 0,
                                                      char decimalPoint = '.');

// The recorder's clock as an option gives it: ±HH:MM or Z, in minutes east of UTC.
[[nodiscard]] Parsed<int> parseUtcOffset(std::string_view text);

// ±HH:MM, or ±HHMM when `compactAllowed`, as all of `text`, in minutes east of UTC. False when
// it is not that shape; `minutes` is then unspecified, and is beyond maxOffsetMinutes for an
// hour or minute out of range.
[[nodiscard]] bool readUtcOffset(std::string_view text, bool compactAllowed, int& minutes);

// The fraction of a second at the start of `text` ('.', or `decimalPoint`, then 1 to 9 digits)
// in ticks, rounded to the nearest tick with ties away from zero; length 0 when there is none.
struct SecondFraction {
    std::int64_t ticks = 0;
    std::size_t length = 0;
};
[[nodiscard]] Parsed<SecondFraction> readSecondFraction(std::string_view text, char decimalPoint = '.');

// Appends `ticks` as YYYY-MM-DDTHH:MM:SS[.fffffff]Z in UTC, the fraction without trailing zeros
// and left out for a whole second. Years after 9999 take as many digits as they need.
void appendIsoTime(std::string& out, unsigned long long ticks);

// Appends the time `ticks` from the epoch (negative before it) as it reads on a clock
// `offsetMinutes` east of UTC, ending in that offset, +HH:MM or -HH:MM, or in Z for none.
void appendIsoTime(std::string& out, long long ticks, int offsetMinutes);

} // namespace quorvel::drevane::decimate
