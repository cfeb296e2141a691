// The value cells of the input: decimal numbers (exponent allowed), inf, -inf and nan, rounded
// correctly to the nearest double.
#pragma once

#include "text/Parsed.h"
#include "text/PlainDecimal.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

// An empty cell (or one of blanks only) is a missing value: no double. A finite number too
// large for a double fails rather than become infinite.
// `decimalPoint` is '.' or ','.
[[nodiscard]] Parsed<std::optional<double>> parseValue(std::string_view cell, char decimalPoint = '.');

namespace value_parsing {

inline constexpr double exactPowersOfTen[PlainDecimal::maxDigits + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// The double nearest to digits more than 2^53 over 10^fractionDigits, negated if `negative`: the
// conversion that fast_float makes, inline, where the range of both spares its checks for zero,
// subnormal and infinite results (more than 2^53 over at most 10^19 is neither). Its product
// with the power of five is exact down to 10^-27, so it never asks for its slower path here.
[[nodiscard, gnu::always_inline]] inline double roundLongDigits(std::uint64_t digits, int fractionDigits, bool negative)
{
    if (digits <= (std::uint64_t{1} << 53) || fractionDigits < 0 || fractionDigits > PlainDecimal::maxDigits)
        __builtin_unreachable();
    const fast_float::adjusted_mantissa rounded =
        fast_float::compute_float<fast_float::binary_format<double>>(-fractionDigits, digits);
    double value = 0.0;
    fast_float::to_float(negative, rounded, value);
    return value;
}

} // namespace value_parsing

// The commonest case on its own, inline: a plain decimal such as "-19.806584" at the start of
// [begin, end), read a word at a time (readPlainDecimalAt); where it ends, null for any other
// text. Digits up to 2^53 with at most 22 after the point are an exact double over an exact
// power of ten, so that one division rounds correctly (most 16-digit values too); up to 19
// digits the digits read go to the same correctly rounded conversion that fast_float makes of
// them.
// The 8 bytes from end on must be readable.
[[nodiscard, gnu::always_inline]] inline const char* readPlainValueAt(const char* begin, const char* end, double& value,
                                                                      char decimalPoint = '.')
{
    static constexpr std::uint64_t largestExactDigits = std::uint64_t{1} << 53;
    const bool negative = begin != end && *begin == '-';
    PlainDecimal number;
    const char* const stop = readPlainDecimalAt(begin + (negative ? 1 : 0), end, number, decimalPoint);
    if (stop == nullptr)
        return nullptr;
    if (number.digits > largestExactDigits) {
        value = value_parsing::roundLongDigits(number.digits, number.fractionDigits, negative);
    } else {
        value = static_cast<double>(number.digits) / value_parsing::exactPowersOfTen[number.fractionDigits];
        if (negative)
            value = -value;
    }
    return stop;
}

// Whether the cell is one plain decimal (readPlainValueAt), read into `value`. The 8 bytes after
// the cell must be readable.
[[nodiscard]] inline bool readPlainValue(std::string_view cell, double& value, char decimalPoint = '.')
{
    const char* const end = cell.data() + cell.size();
    return !cell.empty() && readPlainValueAt(cell.data(), end, value, decimalPoint) == end;
}

// The common case on its own, read where it lies: a cell that holds a finite number and
// nothing else. False for any other, which parseValue reads. Inline, and a bool and a reference
// rather than an optional, so that the value stays in a register.
[[nodiscard]] inline bool readFiniteValue(std::string_view cell, double& value, char decimalPoint = '.')
{
    const char* const end = cell.data() + cell.size();
    const fast_float::from_chars_result result = fast_float::from_chars_advanced(
        cell.data(), end, value, fast_float::parse_options(fast_float::chars_format::general, decimalPoint));
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

} // namespace quorvel::drevane::decimate
