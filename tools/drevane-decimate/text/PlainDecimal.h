// Decimal numbers written plainly, without sign, blanks or exponent: the common form of both
// the time cells. Inline, so that a caller keeps the number in registers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvel::drevane::decimate {

// "W" or "W.F": W and F each one digit or more, together at most maxDigits.
struct PlainDecimal {
    static constexpr int maxDigits = 19;

    // The digits of W and F read as one integer: 12.5 is 125.
    std::uint64_t digits = 0;
    int wholeDigits = 0;
    int fractionDigits = 0;
};

inline constexpr auto powersOfTen = [] {
    std::array<std::uint64_t, PlainDecimal::maxDigits + 1> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// All of `text`; false for any other text, which then needs the general parser, and `number`
// is then unspecified. A bool and a reference rather than an optional, which compilers keep in
// memory.
[[nodiscard]] inline bool readPlainDecimal(std::string_view text, PlainDecimal& number)
{
    number = {};
    bool inFraction = false;
    for (const char c : text) {
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        const auto digit = static_cast<unsigned>(c - '0');
        if (digit > 9 || number.wholeDigits + number.fractionDigits == PlainDecimal::maxDigits)
            return false;
        number.digits = number.digits * 10 + digit;
        ++(inFraction ? number.fractionDigits : number.wholeDigits);
    }
    return number.wholeDigits != 0 && !(inFraction && number.fractionDigits == 0);
}

} // namespace quorvel::drevane::decimate
