// The digits of a decimal number written plainly, without sign, blanks or exponent: the common
// form of both the time and the value cells, read eight bytes at a time where the text allows.
// Inline, so that a caller keeps the number in registers.
#pragma once

#include "ByteWords.h"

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

namespace plain_decimal {

inline constexpr ByteWord zeros = eachByte('0');

// The high bit of the first byte that is not a digit, and possibly of later bytes: a byte is a
// digit when it is at most 9 after xor with '0', and adding 0x76 carries only out of a byte that
// is flagged anyway.
inline ByteWord nonDigits(ByteWord word)
{
    const ByteWord offsets = word ^ zeros;
    return ((offsets + eachByte(0x76)) | offsets) & highBits;
}

// Eight digits, the first in the lowest byte, as their number: pairs, then fours, then all.
inline std::uint32_t eightDigits(ByteWord word)
{
    word -= zeros;
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
    return static_cast<std::uint32_t>(word);
}

// A text of 8 bytes or more whose whole and fraction digits are at most 8 each, with a word
// for each; false for any other, which readBytewise then takes.
inline bool readByWords(std::string_view text, PlainDecimal& number)
{
    const ByteWord first = loadWord(text.data());
    const ByteWord stops = nonDigits(first);
    if (stops == 0) {
        number = {eightDigits(first), 8, 0};
        return text.size() == 8;
    }
    const int whole = firstFlaggedByte(stops);
    const auto fraction = static_cast<int>(text.size()) - whole - 1;
    if (whole == 0 || text[static_cast<std::size_t>(whole)] != '.' || fraction < 1 || fraction > 8)
        return false;
    // Each part moves to the top of its word, with '0's below it, which do not change its value.
    const int wholeShift = 8 * (8 - whole);
    const ByteWord wholeWord = (first << wholeShift) | (zeros >> (64 - wholeShift));
    ByteWord fractionWord = loadWord(text.data() + text.size() - 8);
    if (fraction < 8) {
        const ByteWord below = (ByteWord{1} << (8 * (8 - fraction))) - 1;
        fractionWord = (fractionWord & ~below) | (zeros & below);
    }
    number = {std::uint64_t{eightDigits(wholeWord)} * powersOfTen[static_cast<std::size_t>(fraction)] +
                  eightDigits(fractionWord),
              whole, fraction};
    return nonDigits(fractionWord) == 0;
}

inline bool readBytewise(std::string_view text, PlainDecimal& number)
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

} // namespace plain_decimal

// False for any other text, which then needs the general parser; `number` is then unspecified.
// A bool and a reference rather than an optional, which compilers keep in memory.
inline bool readPlainDecimal(std::string_view text, PlainDecimal& number)
{
    return (text.size() >= 8 && plain_decimal::readByWords(text, number)) || plain_decimal::readBytewise(text, number);
}

} // namespace quorvel::drevane::decimate
