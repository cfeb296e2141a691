/*
 * Reads a cell first as it lies, which settles finite numbers, then retries what that refuses with
 * blanks and a plus sign removed, telling missing, infinite, NaN, too large and malformed cells
 * apart.
 */
#include "text/ValueParsing.h"

#include "text/DecimalTicks.h"

namespace quorvel::drevane::decimate {
namespace {

// fast_float takes a minus sign only; a plus sign is dropped here unless another sign follows.
std::string_view withoutPlusSign(std::string_view text)
{
    // With "+-5" the plus stays, so the parse fails instead of yielding -5.
    if (text.size() >= 2 && text[0] == '+' && text[1] != '+' && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

bool namesInfinity(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    return !text.empty() && (text.front() == 'i' || text.front() == 'I');
}

} // namespace

Parsed<std::optional<double>> parseValue(std::string_view cell, char decimalPoint)
{
    if (double value = 0.0; readFiniteValue(cell, value, decimalPoint))
        return {value, {}};
    const std::string_view text = withoutPlusSign(trimBlanks(cell));
    if (text.empty())
        return {std::nullopt, {}};
    double value = 0.0;
    const auto [end, error] =
        fast_float::from_chars_advanced(text.data(), text.data() + text.size(), value,
                                        fast_float::parse_options(fast_float::chars_format::general, decimalPoint));
    if (error == std::errc::result_out_of_range)
        return {std::nullopt, outOfRangeError};
    // The parser stops at the first character it can't use, so "12abc" is caught only by the end
    // test.
    if (error != std::errc() || end != text.data() + text.size())
        return {std::nullopt, "is not a number"};
    // An infinity from text that doesn't spell one, such as "1e999", is an overflow; "-inf"
    // passes.
    if (std::isinf(value) && !namesInfinity(text))
        return {std::nullopt, outOfRangeError};
    return {value, {}};
}

} // namespace quorvel::drevane::decimate
