// The decimation period as written on the command line: a decimal number and a unit, "500ms",
// "1.5s", "2 min", "1d".
#pragma once

#include "text/Parsed.h"

#include <string_view>

namespace quorvel::drevane::decimate {

// The span in ticks of 100 ns. Units ns, us, ms, s, min, h and d. The span is rounded to the nearest
// tick (ties away from zero) and must be at least one tick and fit a signed 64-bit count.
[[nodiscard]] Parsed<long long> parsePeriod(std::string_view text);

} // namespace quorvel::drevane::decimate
