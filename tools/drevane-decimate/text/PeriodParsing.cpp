/*
 * Turns a period such as 1.5s into a whole count of 100 ns ticks, or says why it cannot. The unit
 * is split off the end, then the number before it is multiplied by the unit's factor and scaled by
 * its power of ten. That scaling rounds, so a last look at the digits refuses a period that falls
 * between two ticks.
 */
#include "text/PeriodParsing.h"

#include "text/DecimalTicks.h"
#include "text/TimeUnits.h"

#include <algorithm>
#include <limits>
#include <string>

namespace quorvel::drevane::decimate {
namespace {

// Whether `number` times 10^scaleExponent is whole: every digit it drops is a zero.
bool scalesToWholeNumber(const DecimalNumber& number, int scaleExponent)
{
    // The power of ten left once the point is out of the digits; below zero, that many digits drop
    // off the end. 250ns, with tick exponent -2, gives -2 and drops the 50, so it is not whole.
    const long long shift = number.exponent + scaleExponent - static_cast<long long>(number.fractionDigits.size());
    if (shift >= 0)
        return true;
    const auto isZero = [](char digit) { return digit == '0'; };
    const std::string_view fraction = number.fractionDigits;
    const std::string_view integer = number.integerDigits;
    const auto dropped = static_cast<unsigned long long>(-shift);
    if (dropped <= fraction.size())
        return std::all_of(fraction.end() - static_cast<std::ptrdiff_t>(dropped), fraction.end(), isZero);
    const std::size_t fromInteger = std::min<unsigned long long>(dropped - fraction.size(), integer.size());
    return std::all_of(fraction.begin(), fraction.end(), isZero) &&
           std::all_of(integer.end() - static_cast<std::ptrdiff_t>(fromInteger), integer.end(), isZero);
}

} // namespace

Parsed<long long> parsePeriod(std::string_view text)
{
    constexpr std::string_view malformed = "is not a number followed by a unit (ns, us, ms, s, min, h or d)";
    text = trimBlanks(text);
    const std::optional<TimeUnitDefinition> unit = unitEnding(text);
    if (!unit)
        return {{}, malformed};
    Parsed<DecimalNumber> number = parseDecimalNumber(text.substr(0, text.size() - unit->name.size()));
    if (!number.ok())
        return {{}, malformed};
    // -0s passes here and is reported as zero.
    if (number.value.negative && !number.value.isZero())
        return {{}, "is negative"};
    if (number.value.isZero())
        return {{}, "is zero"};

    // Declared at this level so that the buffer given to multiplyNumber outlives the uses of
    // number.value below.
    std::string productDigits;
    if (unit->factor != 1)
        number.value = multiplyNumber(number.value, unit->factor, productDigits);
    const Parsed<unsigned long long> ticks = scaleToInteger(
        number.value, unit->tickExponent, static_cast<unsigned long long>(std::numeric_limits<long long>::max()));
    if (!ticks.ok())
        return {{}, "is too long"};
    if (ticks.value == 0)
        return {{}, "is shorter than one tick (100 ns)"};
    // 149ns rounds to 1 tick and gets this far.
    if (!scalesToWholeNumber(number.value, unit->tickExponent))
        return {{}, "is not a whole number of ticks (100 ns)"};
    return {static_cast<long long>(ticks.value), {}};
}

} // namespace quorvel::drevane::decimate
