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

// The high bit of each byte that is not a digit: a byte is a digit when it is at most 9 after
// xor with '0'; without their high bits, adding 0x76 carries out of no byte.
inline ByteWord nonDigits(ByteWord word)
{
    const ByteWord offsets = word ^ zeros;
    return (((offsets & ~highBits) + eachByte(0x76)) | offsets) & highBits;
}

// The high bits of the first `count` (1 to 8) bytes.
inline ByteWord firstBytes(int count)
{
    return highBits >> (8 * (8 - count));
}

// How many digits the word starts with, counting none at or after `end`.
inline int leadingDigits(ByteWord word, const char* begin, const char* end)
{
    const ByteWord stops = nonDigits(word);
    return static_cast<int>(std::min<std::ptrdiff_t>(stops == 0 ? 8 : firstFlaggedByte(stops), end - begin));
}

// The eight digits of a word as their number, the first the most significant: read by pairs,
// fours and all eight.
inline std::uint32_t eightDigits(ByteWord word)
{
    word -= zeros;
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
    return static_cast<std::uint32_t>(word);
}

// The first `count` (1 to 8) bytes of a word of `count` bytes or more moved to its top, with
// '0's below, which change no number.
inline ByteWord movedToTop(ByteWord word, int count)
{
    return count < 8 ? (word << (8 * (8 - count))) | (zeros >> (8 * count)) : word;
}

// The first `count` (1 to 8) digits of the word as their number.
inline std::uint32_t leadingNumber(ByteWord word, int count)
{
    return eightDigits(movedToTop(word, count));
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

// The forms with more than 8 digits before or after the point, a digit run at a time.
[[gnu::noinline]] inline bool readLongDecimal(const char* begin, const char* end, PlainDecimal& number,
                                              char decimalPoint)
{
    const char* c = begin;
    if (!readDigitRun(c, end, number.digits, number.wholeDigits))
        return false;
    number.fractionDigits = 0;
    if (c == end)
        return true;
    if (*c != decimalPoint)
        return false;
    ++c;
    std::uint64_t fraction = 0;
    if (!readDigitRun(c, end, fraction, number.fractionDigits) || c != end ||
        number.wholeDigits + number.fractionDigits > PlainDecimal::maxDigits)
        return false;
    number.digits = number.digits * powersOfTen[static_cast<std::size_t>(number.fractionDigits)] + fraction;
    return true;
}

} // namespace plain_decimal

// Whether the text of `size` bytes (1 to 8) at `begin` is one plain decimal; the 8 bytes from
// `begin` on must be readable. Moved to the top of its word, the text is tested for bytes that
// are not digits at once, and the point, if there is one, is taken out by moving the digits
// before it up a byte.
inline bool readShortDecimal(const char* begin, int size, PlainDecimal& number, char decimalPoint)
{
    using namespace plain_decimal;
    ByteWord word = movedToTop(loadWord(begin), size);
    const ByteWord stops = nonDigits(word);
    if (stops == 0) {
        number.digits = eightDigits(word);
        number.wholeDigits = size;
        number.fractionDigits = 0;
        return true;
    }
    // The point lies after the first byte and before the last, and is the only byte that is not a digit.
    const int point = firstFlaggedByte(stops);
    if ((stops & (stops - 1)) != 0 || point <= 8 - size || point == 7 ||
        static_cast<char>(word >> (8 * point)) != decimalPoint)
        return false;
    const ByteWord throughPoint = (ByteWord{1} << (8 * (point + 1))) - 1;
    word = (word & ~throughPoint) | ((word << 8) & throughPoint) | '0';
    number.digits = eightDigits(word);
    number.fractionDigits = 7 - point;
    number.wholeDigits = size - 1 - number.fractionDigits;
    return true;
}

// Whether all of [begin, end) is one plain decimal, read a word at a time: the 8 bytes from end
// on must be readable. False for any other text, and when W or F has more than 16 digits, which
// the general parsers read.
inline bool readPlainDecimal(const char* begin, const char* end, PlainDecimal& number, char decimalPoint = '.')
{
    using namespace plain_decimal;
    const std::ptrdiff_t size = end - begin;
    if (size <= 8)
        return size > 0 && readShortDecimal(begin, static_cast<int>(size), number, decimalPoint);
    // Up to 7 digits before the point and 16 after it, the form of full-precision values: a word
    // for each, whose bytes up to the point and after it are digits or not at once.
    const ByteWord word = loadWord(begin);
    const ByteWord stops = nonDigits(word);
    const int whole = stops == 0 ? 8 : firstFlaggedByte(stops);
    if (whole == 8)
        return readLongDecimal(begin, end, number, decimalPoint);
    const std::ptrdiff_t fraction = size - whole - 1;
    if (whole == 0 || begin[whole] != decimalPoint || fraction > 16 || whole + fraction > PlainDecimal::maxDigits)
        return false;
    const char* const fractionBegin = begin + whole + 1;
    const ByteWord first = loadWord(fractionBegin);
    std::uint64_t digits = leadingNumber(word, whole);
    if (fraction <= 8) {
        if ((nonDigits(first) & firstBytes(static_cast<int>(fraction))) != 0)
            return false;
        digits =
            digits * powersOfTen[static_cast<std::size_t>(fraction)] + leadingNumber(first, static_cast<int>(fraction));
    } else {
        const ByteWord second = loadWord(fractionBegin + 8);
        const int more = static_cast<int>(fraction) - 8;
        if ((nonDigits(first) | (nonDigits(second) & firstBytes(more))) != 0)
            return false;
        digits = (digits * powersOfTen[8] + eightDigits(first)) * powersOfTen[static_cast<std::size_t>(more)] +
                 leadingNumber(second, more);
    }
    number.digits = digits;
    number.wholeDigits = whole;
    number.fractionDigits = static_cast<int>(fraction);
    return true;
}

} // namespace quorvel::drevane::decimate
