// Decimal numbers written plainly, without sign, blanks or exponent: the common form of both
// the time and the value cells. Inline, so that a caller keeps the number in registers.
#pragma once

#include "text/ByteWords.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quorvel::drevane::decimate {

// "W" or "W.F" (or "W,F" with a decimal comma): W and F each one digit or more, together at
// most maxDigits.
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

// How many digits the word starts with, counting none at or after `end`.
inline int leadingDigits(ByteWord word, const char* begin, const char* end)
{
    const ByteWord stops = nonDigits(word);
    return static_cast<int>(std::min<std::ptrdiff_t>(stops == 0 ? 8 : firstFlaggedByte(stops), end - begin));
}

// The first `count` (1 to 8) digits of the word as their number: moved to the top with '0's
// below, which do not change it, then read by pairs, fours and all eight.
inline std::uint32_t leadingNumber(ByteWord word, int count)
{
    if (count < 8)
        word = (word << (8 * (8 - count))) | (zeros >> (8 * count));
    word -= zeros;
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
    return static_cast<std::uint32_t>(word);
}

inline bool isDigitBefore(const char* c, const char* end)
{
    return c < end && static_cast<unsigned>(*c - '0') <= 9;
}

// The run of 1 to 16 digits at `c`, which then moves past it; false for a longer run or none.
inline bool readDigitRun(const char*& c, const char* end, std::uint64_t& number, int& count)
{
    const ByteWord first = loadWord(c);
    count = leadingDigits(first, c, end);
    if (count == 0)
        return false;
    number = leadingNumber(first, count);
    if (count == 8 && isDigitBefore(c + 8, end)) {
        const ByteWord second = loadWord(c + 8);
        const int more = leadingDigits(second, c + 8, end);
        if (isDigitBefore(c + 8 + more, end))
            return false;
        number = number * powersOfTen[static_cast<std::size_t>(more)] + leadingNumber(second, more);
        count += more;
    }
    c += count;
    return true;
}

// The commonest short form on its own: a text of at most 8 bytes that starts with "W.F", its
// digits moved together and read at once. Where the number ends; null for any other text,
// which the general path reads.
inline const char* readShortDecimal(const char* begin, const char* end, PlainDecimal& number, char decimalPoint)
{
    if (end - begin > 8)
        return nullptr;
    const ByteWord word = loadWord(begin);
    const int whole = leadingDigits(word, begin, end);
    if (whole == 0 || whole + 2 > end - begin || begin[whole] != decimalPoint)
        return nullptr;
    const int after = whole + 1;
    const ByteWord fractionWord = word >> (8 * after);
    const int fraction = leadingDigits(fractionWord, begin + after, end);
    if (fraction == 0)
        return nullptr;
    const ByteWord wholeBytes = word & ((ByteWord{1} << (8 * whole)) - 1);
    number.digits = leadingNumber(wholeBytes | (fractionWord << (8 * whole)), whole + fraction);
    number.wholeDigits = whole;
    number.fractionDigits = fraction;
    return begin + after + fraction;
}

} // namespace plain_decimal

// The plain decimal at the start of [begin, end), up to the first byte that is not part of it,
// read a word at a time: the 8 bytes from end on must be readable. Where it ends; null when
// none starts there, or when W or F has more than 16 digits, which the general parsers read.
inline const char* readPlainDecimalAt(const char* begin, const char* end, PlainDecimal& number, char decimalPoint = '.')
{
    if (const char* const stop = plain_decimal::readShortDecimal(begin, end, number, decimalPoint))
        return stop;
    const char* c = begin;
    if (!plain_decimal::readDigitRun(c, end, number.digits, number.wholeDigits))
        return nullptr;
    number.fractionDigits = 0;
    if (c == end || *c != decimalPoint)
        return c;
    ++c;
    std::uint64_t fraction = 0;
    if (!plain_decimal::readDigitRun(c, end, fraction, number.fractionDigits) ||
        number.wholeDigits + number.fractionDigits > PlainDecimal::maxDigits)
        return nullptr;
    number.digits = number.digits * powersOfTen[static_cast<std::size_t>(number.fractionDigits)] + fraction;
    return c;
}

} // namespace quorvel::drevane::decimate
