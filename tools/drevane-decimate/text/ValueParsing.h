// The value cells of the input: decimal numbers (exponent allowed), inf, -inf and nan, rounded
// correctly to the nearest double.
#pragma once

#include "text/Parsed.h"

#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

// An empty cell (or one of blanks only) is a missing value: no double. A finite number too
// large for a double fails rather than become infinite.
[[nodiscard]] Parsed<std::optional<double>> parseValue(std::string_view cell);

} // namespace quorvel::drevane::decimate
