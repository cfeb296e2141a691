/*
 * Converts times between decimal text and ticks by powers of ten alone. A unit's factor is not
 * applied, so a unit that is not a power of ten of ticks must not come here.
 */
#include "text/TimeParsing.h"

#include "text/DecimalTicks.h"

#include <limits>

namespace quorvel::drevane::decimate {

Parsed<unsigned long long> parseTime(std::string_view text, TimeUnit unit, char decimalPoint)
{
    const Parsed<DecimalNumber> number = parseDecimalNumber(text, decimalPoint);
    if (!number.ok())
        return {0, number.error};
    return scaleToInteger(number.value, definitionOf(unit).tickExponent,
                          std::numeric_limits<unsigned long long>::max());
}

void appendTime(std::string& out, unsigned long long ticks, TimeUnit unit)
{
    const int exponent = definitionOf(unit).tickExponent;
    if (exponent <= 0) {
        // With exponent -2, 5 ticks are 500; zero gets no zeros appended, so it stays "0".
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
    // Filled from the last digit back, which keeps leading zeros: with exponent 7, 10500000 ticks
    // give 0500000, then 1.05.
    for (auto i = digits.size(); i-- > 0; fraction /= 10)
        digits[i] = static_cast<char>('0' + fraction % 10);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
}

} // namespace quorvel::drevane::decimate
