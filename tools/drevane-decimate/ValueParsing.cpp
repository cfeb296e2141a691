#include "ValueParsing.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>

namespace quorvel::drevane::decimate {
namespace {

// fast_float takes a minus sign only; a plus sign is dropped here unless another sign follows.
std::string_view withoutPlusSign(std::string_view text)
{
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

constexpr int maxExactDigits = 15;
constexpr double exactPowersOfTen[maxExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Appends the decimal digits from `begin` on to `digits`; returns where they end.
const char* appendDigits(const char* begin, const char* end, std::uint64_t& digits)
{
    for (; begin != end; ++begin) {
        const auto digit = static_cast<unsigned>(*begin - '0');
        if (digit > 9)
            break;
        digits = digits * 10 + digit;
    }
    return begin;
}

// Most values are short plain decimals such as "-19.806584". With at most 15 digits, both the
// digits as an integer and the power of ten are exact doubles, so one division rounds the value
// correctly. None for any other text.
std::optional<double> parsePlainDecimal(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const char* const end = text.data() + text.size();
    std::uint64_t digits = 0;
    const char* const wholeEnd = appendDigits(text.data(), end, digits);
    std::size_t fractionDigits = 0;
    if (wholeEnd != end) {
        if (*wholeEnd != '.' || appendDigits(wholeEnd + 1, end, digits) != end)
            return std::nullopt;
        fractionDigits = static_cast<std::size_t>(end - wholeEnd - 1);
    }
    const auto wholeDigits = static_cast<std::size_t>(wholeEnd - text.data());
    if (wholeDigits == 0 || (wholeEnd != end && fractionDigits == 0) || wholeDigits + fractionDigits > maxExactDigits)
        return std::nullopt;
    const double value = static_cast<double>(digits) / exactPowersOfTen[fractionDigits];
    return negative ? -value : value;
}

// Kept out of line, so that the common plain decimal does not pay for this path's frame.
[[gnu::noinline]] Parsed<std::optional<double>> parseAnyValue(std::string_view cell)
{
    const std::string_view text = withoutPlusSign(trimBlanks(cell));
    if (text.empty())
        return {std::nullopt, {}};
    double value = 0.0;
    const auto [end, error] = fast_float::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return {std::nullopt, outOfRangeError};
    if (error != std::errc() || end != text.data() + text.size())
        return {std::nullopt, "is not a number"};
    if (std::isinf(value) && !namesInfinity(text))
        return {std::nullopt, outOfRangeError};
    return {value, {}};
}

} // namespace

Parsed<std::optional<double>> parseValue(std::string_view cell)
{
    if (const std::optional<double> plain = parsePlainDecimal(cell))
        return {plain, {}};
    return parseAnyValue(cell);
}

} // namespace quorvel::drevane::decimate
