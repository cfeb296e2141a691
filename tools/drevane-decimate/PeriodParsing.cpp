/*
 * Turns a span such as "500ms" into a count of 100 ns ticks. The unit is split off the end of the
 * text, the rest is read as a decimal number, and the two are scaled together in decimal, without
 * floating point. Each refusal comes back as the error half of the result.
 */
#include "PeriodParsing.h"

#include <array>
#include <limits>
#include <string>

namespace quorvel::drevane::decimate {
namespace {

struct PeriodUnit {
    std::string_view suffix;
    unsigned factor;
    int tickExponent;
};

// Longer suffixes first, so that "ms" is not taken for "s". A minute is 6 * 10^8 ticks.
constexpr std::array<PeriodUnit, 5> periodUnits{{
    {"min", 6, 8},
    {"ms", 1, 4},
    {"us", 1, 1},
    {"ns", 1, -2},
    {"s", 1, 7},
}};

const PeriodUnit* findUnit(std::string_view text)
{
    // Without the size test the subtraction would wrap for a text shorter than the suffix.
    for (const PeriodUnit& unit : periodUnits) {
        if (text.size() >= unit.suffix.size() && text.substr(text.size() - unit.suffix.size()) == unit.suffix)
            return &unit;
    }
    return nullptr;
}

} // namespace

Parsed<utilities::Timespan> parsePeriod(std::string_view text)
{
    constexpr std::string_view malformed = "is not a number followed by a unit (ns, us, ms, s or min)";
    text = trimBlanks(text);
    const PeriodUnit* unit = findUnit(text);
    if (!unit)
        return {{}, malformed};
    Parsed<DecimalNumber> number = parseDecimalNumber(text.substr(0, text.size() - unit->suffix.size()));
    if (!number.ok())
        return {{}, malformed};
    // Zero is left to the next test, so "-0s" is reported as zero.
    if (number.value.negative && !number.value.isZero())
        return {{}, "is negative"};
    if (number.value.isZero())
        return {{}, "is zero"};

    // Declared outside the if, so that it still exists when scaleToInteger reads the number.
    // "2min" becomes 12 here, then 12 * 10^8 ticks.
    std::string productDigits;
    if (unit->factor != 1)
        number.value = multiplyNumber(number.value, unit->factor, productDigits);
    const Parsed<unsigned long long> ticks = scaleToInteger(
        number.value, unit->tickExponent, static_cast<unsigned long long>(std::numeric_limits<long long>::max()));
    if (!ticks.ok())
        return {{}, "is too long"};
    if (ticks.value == 0)
        return {{}, "is shorter than one tick (100 ns)"};
    return {utilities::Timespan::fromInteger(static_cast<long long>(ticks.value)), {}};
}

} // namespace quorvel::drevane::decimate
