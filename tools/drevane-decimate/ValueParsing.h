// The value cells of the input: decimal numbers (exponent allowed), inf, -inf and nan, rounded
// correctly to the nearest double.
#pragma once

#include "DecimalTicks.h"
#include "PlainDecimal.h"

#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

// An empty cell (or one of blanks only) is a missing value: no double. A finite number too
// large for a double fails rather than become infinite.
Parsed<std::optional<double>> parseValue(std::string_view cell);

// A plain decimal of at most 15 digits is an exact double, as is its power of ten, so one
// division rounds its value correctly. False for more digits, which parseValue reads.
inline bool plainDecimalValue(const PlainDecimal& number, bool negative, double& value)
{
    static constexpr int maxExactDigits = 15;
    static constexpr double exactPowersOfTen[maxExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (number.wholeDigits + number.fractionDigits > maxExactDigits)
        return false;
    value = static_cast<double>(number.digits) / exactPowersOfTen[number.fractionDigits];
    if (negative)
        value = -value;
    return true;
}

// The common case on its own: a plain decimal such as "-19.806584" of at most 15 digits. False
// for any other text, which parseValue reads.
inline bool readPlainValue(std::string_view text, double& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    PlainDecimal number;
    return readPlainDecimal(text, number) && plainDecimalValue(number, negative, value);
}

} // namespace quorvel::drevane::decimate
