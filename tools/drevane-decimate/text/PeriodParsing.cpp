#include "text/PeriodParsing.h"

#include "text/DecimalTicks.h"
#include "text/TimeUnits.h"

#include <limits>
#include <string>

namespace quorvel::drevane::decimate {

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
    if (number.value.negative && !number.value.isZero())
        return {{}, "is negative"};
    if (number.value.isZero())
        return {{}, "is zero"};

    std::string productDigits;
    if (unit->factor != 1)
        number.value = multiplyNumber(number.value, unit->factor, productDigits);
    const Parsed<unsigned long long> ticks = scaleToInteger(
        number.value, unit->tickExponent, static_cast<unsigned long long>(std::numeric_limits<long long>::max()));
    if (!ticks.ok())
        return {{}, "is too long"};
    if (ticks.value == 0)
        return {{}, "is shorter than one tick (100 ns)"};
    return {static_cast<long long>(ticks.value), {}};
}

} // namespace quorvel::drevane::decimate
