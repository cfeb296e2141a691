// ISO 8601 times as data loggers write them, to Timestamp ticks (100 ns since
// 1970-01-01T00:00:00Z) and back, exactly.
#pragma once

#include "text/DecimalTicks.h"

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

// Whether the cell, without the blanks around it, starts with YYYY-MM-DD: the test that tells
// an ISO time column from a numeric one by its first cell.
bool looksLikeIsoDate(std::string_view cell);

// YYYY-MM-DD, then 'T' or one space, HH:MM:SS, optionally '.' and 1 to 9 fraction digits, then
// 'Z', ±HH:MM, ±HHMM or nothing; blanks around it are ignored. A time without a zone is on a
// clock `defaultOffsetMinutes` east of UTC. A fraction finer than a tick rounds to the nearest
// tick, ties away from zero. Offsets go up to ±23:59; leap seconds (second 60) are refused.
// Fails for an impossible date or time of day, a malformed offset, a time before the epoch,
// and any other text.
Parsed<unsigned long long> parseIsoTime(std::string_view text, int defaultOffsetMinutes = 0);

// The recorder's clock as an option gives it: ±HH:MM or Z, in minutes east of UTC.
Parsed<int> parseUtcOffset(std::string_view text);

// Appends `ticks` as YYYY-MM-DDTHH:MM:SS[.fffffff]Z in UTC, the fraction without trailing zeros
// and left out for a whole second. Years after 9999 take as many digits as they need.
void appendIsoTime(std::string& out, unsigned long long ticks);

// Appends the time `ticks` from the epoch (negative before it) as it reads on a clock
// `offsetMinutes` east of UTC, ending in that offset, +HH:MM or -HH:MM, or in Z for none.
void appendIsoTime(std::string& out, long long ticks, int offsetMinutes);

} // namespace quorvel::drevane::decimate
