// Exact conversion of decimal text to a whole number of ticks, without binary floating point:
// "1.5" seconds is 15 000 000 ticks exactly. Used for the time column and for the period.
#pragma once

#include "text/Parsed.h"

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

inline constexpr std::string_view outOfRangeError = "is out of range";

// A number as written: [+-] digits [. digits] [(e|E) [+-] digits], with at least one digit
// before the exponent. Its value is (integerDigits fractionDigits) * 10^(exponent - fraction
// length). The views point into the parsed text.
struct DecimalNumber {
    bool negative = false;
    std::string_view integerDigits;
    std::string_view fractionDigits;
    long long exponent = 0;

    [[nodiscard]] bool isZero() const;
};

// `text` without the spaces and tabs around it.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

// Spaces and tabs around the number are ignored. `decimalPoint` is '.' or ','.
[[nodiscard]] Parsed<DecimalNumber> parseDecimalNumber(std::string_view text, char decimalPoint = '.');

// The non-negative `number` times 10^scaleExponent, rounded to the nearest integer with ties
// away from zero (2.5 ticks become 3). Fails for a negative number and for a result above
// `maximum`.
[[nodiscard]] Parsed<unsigned long long> scaleToInteger(const DecimalNumber& number, int scaleExponent,
                                                        unsigned long long maximum);

// The digits of `number` times a small factor, as the integer digits of a new number (which
// refers to `storage`).
[[nodiscard]] DecimalNumber multiplyNumber(const DecimalNumber& number, unsigned factor, std::string& storage);

} // namespace quorvel::drevane::decimate
