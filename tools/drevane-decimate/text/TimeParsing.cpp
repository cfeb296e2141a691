#include "text/TimeParsing.h"

#include "text/DecimalTicks.h"
#include "text/PlainDecimal.h"

#include <limits>

namespace quorvel::drevane::decimate {
namespace {

// The common case on its own: a plain time that is a whole number of ticks, at most 19 digits
// of them. False for any other, which the general parser reads.
bool plainTimeTicks(const PlainDecimal& time, int exponent, unsigned long long& ticks)
{
    if (time.fractionDigits > exponent || time.wholeDigits + exponent > PlainDecimal::maxDigits)
        return false;
    ticks = time.digits * powersOfTen[static_cast<std::size_t>(exponent - time.fractionDigits)];
    return true;
}

} // namespace

Parsed<unsigned long long> parseTime(std::string_view text, TimeUnit unit)
{
    const int exponent = definitionOf(unit).tickExponent;
    if (PlainDecimal plain; readPlainDecimal(text, plain)) {
        if (unsigned long long ticks = 0; plainTimeTicks(plain, exponent, ticks))
            return {ticks, {}};
    }
    const Parsed<DecimalNumber> number = parseDecimalNumber(text);
    if (!number.ok())
        return {0, number.error};
    return scaleToInteger(number.value, exponent, std::numeric_limits<unsigned long long>::max());
}

void appendTime(std::string& out, unsigned long long ticks, TimeUnit unit)
{
    const int exponent = definitionOf(unit).tickExponent;
    if (exponent <= 0) {
        out += std::to_string(ticks);
        if (ticks != 0)
            out.append(static_cast<std::size_t>(-exponent), '0');
        return;
    }
    unsigned long long ticksPerUnit = 1;
    for (int i = 0; i < exponent; ++i)
        ticksPerUnit *= 10;
    out += std::to_string(ticks / ticksPerUnit);
    unsigned long long fraction = ticks % ticksPerUnit;
    if (fraction == 0)
        return;
    std::string digits(static_cast<std::size_t>(exponent), '0');
    for (auto i = digits.size(); i-- > 0; fraction /= 10)
        digits[i] = static_cast<char>('0' + fraction % 10);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
}

} // namespace quorvel::drevane::decimate
