/*
 * Converts between the text of a time and ticks of 100 ns, using powers of ten and integers
 * throughout. Reading tries a single multiplication first and falls back to the general decimal
 * parser; writing divides the ticks back into whole units and a fraction.
 */
#include "TimeParsing.h"

#include <limits>

namespace quorvel::drevane::decimate {
namespace {

// A tick is 10^-7 s, so a unit is 10^tickExponent ticks.
int tickExponent(TimeUnit unit)
{
    switch (unit) {
    case TimeUnit::Nanoseconds:
        return -2;
    case TimeUnit::Microseconds:
        return 1;
    case TimeUnit::Milliseconds:
        return 4;
    case TimeUnit::Seconds:
        break;
    }
    return 7;
}

} // namespace

std::string_view timeUnitName(TimeUnit unit)
{
    switch (unit) {
    case TimeUnit::Nanoseconds:
        return "ns";
    case TimeUnit::Microseconds:
        return "us";
    case TimeUnit::Milliseconds:
        return "ms";
    case TimeUnit::Seconds:
        break;
    }
    return "s";
}

bool plainTimeTicks(const PlainDecimal& time, TimeUnit unit, unsigned long long& ticks)
{
    const int exponent = tickExponent(unit);
    // Nanoseconds fail here for any input, as their exponent is negative. The second test keeps
    // the product below 10^19, which 64 bits hold.
    if (time.fractionDigits > exponent || time.wholeDigits + exponent > PlainDecimal::maxDigits)
        return false;
    // 12.5 s has the digits 125 and one fraction digit, so it gives 125 * 10^6 ticks.
    ticks = time.digits * powersOfTen[static_cast<std::size_t>(exponent - time.fractionDigits)];
    return true;
}

Parsed<unsigned long long> parseTime(std::string_view text, TimeUnit unit)
{
    if (PlainDecimal plain; readPlainDecimal(text, plain)) {
        if (unsigned long long ticks = 0; plainTimeTicks(plain, unit, ticks))
            return {ticks, {}};
    }
    const Parsed<DecimalNumber> number = parseDecimalNumber(text);
    if (!number.ok())
        return {0, number.error};
    return scaleToInteger(number.value, tickExponent(unit), std::numeric_limits<unsigned long long>::max());
}

void appendTime(std::string& out, unsigned long long ticks, TimeUnit unit)
{
    const int exponent = tickExponent(unit);
    if (exponent <= 0) {
        out += std::to_string(ticks);
        // 15 ticks are "1500" ns, but zero stays "0".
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
    // Filled from the right, so leading zeros remain: 500000 ticks of a second are "0500000", cut
    // to "05".
    std::string digits(static_cast<std::size_t>(exponent), '0');
    for (auto i = digits.size(); i-- > 0; fraction /= 10)
        digits[i] = static_cast<char>('0' + fraction % 10);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
}

} // namespace quorvel::drevane::decimate
