// The value cells of the input: decimal numbers (exponent allowed), inf, -inf and nan, rounded
// correctly to the nearest double.
#pragma once

#include "text/Parsed.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

// An empty cell (or one of blanks only) is a missing value: no double. A finite number too
// large for a double fails rather than become infinite.
[[nodiscard]] Parsed<std::optional<double>> parseValue(std::string_view cell);

// The common case on its own, read where it lies: a cell that holds a finite number and
// nothing else. False for any other, which parseValue reads. Inline, and a bool and a reference
// rather than an optional, so that the value stays in a register.
[[nodiscard]] inline bool readFiniteValue(std::string_view cell, double& value)
{
    const char* const end = cell.data() + cell.size();
    const fast_float::from_chars_result result = fast_float::from_chars(cell.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

} // namespace quorvel::drevane::decimate
