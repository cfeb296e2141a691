// The decimation period as written on the command line: a decimal number and a unit, "500ms",
// "1.5s", "2 min", "1d".
#pragma once

#include "text/Parsed.h"

#include <string_view>

namespace quorvel::drevane::decimate {

// The span in ticks of 100 ns. Units ns, us, ms, s, min, h and d. The span must be a whole number
// of ticks, at least one, that fits a signed 64-bit count: nothing is rounded.
[[nodiscard]] Parsed<long long> parsePeriod(std::string_view text);

} // namespace quorvel::drevane::decimate
