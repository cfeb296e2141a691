// The time column: decimal text in a chosen unit to Timestamp ticks (100 ns) and back, exactly.
#pragma once

#include "text/Parsed.h"
#include "text/TimeUnits.h"

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

// `unit` is one that suits a time column. A non-negative decimal number (an exponent is
// allowed) rounded to the nearest tick, ties away from zero. Fails for anything else and for a
// time beyond the last Timestamp.
[[nodiscard]] Parsed<unsigned long long> parseTime(std::string_view text, TimeUnit unit);

// Appends the exact decimal value of `ticks` in `unit`, without trailing zeros ("1.5", "0").
void appendTime(std::string& out, unsigned long long ticks, TimeUnit unit);

} // namespace quorvel::drevane::decimate
