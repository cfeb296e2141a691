// The time column: decimal text in a chosen unit to Timestamp ticks (100 ns) and back, exactly.
#pragma once

#include "DecimalTicks.h"
#include "PlainDecimal.h"

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

enum class TimeUnit { Nanoseconds, Microseconds, Milliseconds, Seconds };

// "ns", "us", "ms" or "s".
std::string_view timeUnitName(TimeUnit unit);

// A non-negative decimal number (an exponent is allowed) rounded to the nearest tick, ties
// away from zero. Fails for anything else and for a time beyond the last Timestamp.
Parsed<unsigned long long> parseTime(std::string_view text, TimeUnit unit);

// The common case on its own: a plain time that is a whole number of ticks, at most 19 digits
// of them. False for any other, which parseTime reads.
bool plainTimeTicks(const PlainDecimal& time, TimeUnit unit, unsigned long long& ticks);

// Appends the exact decimal value of `ticks` in `unit`, without trailing zeros ("1.5", "0").
void appendTime(std::string& out, unsigned long long ticks, TimeUnit unit);

} // namespace quorvel::drevane::decimate
