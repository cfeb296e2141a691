// The decimation period as written on the command line: a decimal number and a unit, "500ms",
// "1.5s", "2 min".
#pragma once

#include "DecimalTicks.h"

#include <quorvel/utilities/Timestamp.h>

#include <string_view>

namespace quorvel::drevane::decimate {

// Units ns, us, ms, s and min. The span is rounded to the nearest tick (ties away from zero)
// and must be at least one tick and fit a Timespan.
Parsed<utilities::Timespan> parsePeriod(std::string_view text);

} // namespace quorvel::drevane::decimate
