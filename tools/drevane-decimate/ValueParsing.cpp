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

// Most values are short plain decimals such as "-19.806584". With at most 15 digits, both the
// digits as an integer and the power of ten are exact doubles, so one division rounds the value
// correctly. None for any other text.
std::optional<double> parsePlainDecimal(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const bool hasPoint = point != std::string_view::npos;
    const std::size_t integerDigits = hasPoint ? point : text.size();
    const std::size_t fractionDigits = hasPoint ? text.size() - point - 1 : 0;
    if (integerDigits == 0 || (hasPoint && fractionDigits == 0) || integerDigits + fractionDigits > maxExactDigits)
        return std::nullopt;
    std::uint64_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto digit = static_cast<unsigned>(text[i] - '0');
        if (digit > 9) {
            if (i != point)
                return std::nullopt;
            continue;
        }
        digits = digits * 10 + digit;
    }
    const double value = static_cast<double>(digits) / exactPowersOfTen[fractionDigits];
    return negative ? -value : value;
}

} // namespace

Parsed<std::optional<double>> parseValue(std::string_view cell)
{
    const std::string_view text = withoutPlusSign(trimBlanks(cell));
    if (text.empty())
        return {std::nullopt, {}};
    if (const std::optional<double> plain = parsePlainDecimal(text))
        return {plain, {}};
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

} // namespace quorvel::drevane::decimate
