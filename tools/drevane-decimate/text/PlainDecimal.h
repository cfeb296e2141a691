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

// The high bits of the bytes at and after `available` (0 or more): those past the text.
inline ByteWord pastEnd(std::ptrdiff_t available)
{
    return available >= 8 ? 0 : highBits << (8 * available);
}

// The forms with 8 digits or more before the point, a digit run at a time.
[[gnu::noinline]] inline const char* readLongDecimalAt(const char* begin, const char* end, PlainDecimal& number,
                                                       char decimalPoint)
{
    const char* c = begin;
    if (!readDigitRun(c, end, number.digits, number.wholeDigits))
        return nullptr;
    number.fractionDigits = 0;
    if (c == end || *c != decimalPoint)
        return c;
    ++c;
    std::uint64_t fraction = 0;
    if (!readDigitRun(c, end, fraction, number.fractionDigits) ||
        number.wholeDigits + number.fractionDigits > PlainDecimal::maxDigits)
        return nullptr;
    number.digits = number.digits * powersOfTen[static_cast<std::size_t>(number.fractionDigits)] + fraction;
    return c;
}

} // namespace plain_decimal

// The plain decimal at the start of [begin, end), up to the first byte that is not part of it,
// read a word at a time: the 8 bytes from end on must be readable. Where it ends; null when none
// starts there, and when W or F has more than 16 digits, which the general parsers read.
//
// A word's bytes that are not digits, and those past the end, are flagged at once; the first
// flag ends W, the next F. A number that lies in one word has its point taken out by moving the
// digits before it up a byte, and is read in one go.
[[gnu::always_inline]] inline const char* readPlainDecimalAt(const char* begin, const char* end, PlainDecimal& number,
                                                             char decimalPoint = '.')
{
    using namespace plain_decimal;
    const ByteWord word = loadWord(begin);
    const ByteWord stops = nonDigits(word) | pastEnd(end - begin);
    if (stops == 0) {
        // Through a copy, so that `number` can stay in registers on the common paths.
        PlainDecimal longer;
        const char* const stop = readLongDecimalAt(begin, end, longer, decimalPoint);
        number = longer;
        return stop;
    }
    const int whole = firstFlaggedByte(stops);
    if (whole == 0)
        return nullptr;
    number.wholeDigits = whole;
    const char* const point = begin + whole;
    if (point == end || *point != decimalPoint) {
        number.digits = leadingNumber(word, whole);
        number.fractionDigits = 0;
        return point;
    }
    if (const ByteWord afterPoint = stops & (stops - 1); afterPoint != 0) {
        const int size = firstFlaggedByte(afterPoint);
        if (size == whole + 1)
            return nullptr;
        // Moved to the top of the word, the point at byte 8 - size + whole.
        const int pointByte = 8 - size + whole;
        const ByteWord throughPoint = (ByteWord{1} << (8 * (pointByte + 1))) - 1;
        const ByteWord moved = movedToTop(word, size);
        number.digits = eightDigits((moved & ~throughPoint) | ((moved << 8) & throughPoint) | '0');
        number.fractionDigits = size - whole - 1;
        return begin + size;
    }
    // F runs on into the next word, or the one after.
    const char* const fraction = point + 1;
    const ByteWord first = loadWord(fraction);
    const ByteWord firstStops = nonDigits(first) | pastEnd(end - fraction);
    if (firstStops != 0) {
        const int count = firstFlaggedByte(firstStops);
        if (count == 0)
            return nullptr;
        // Up to 8 digits in all, W and F side by side in one word.
        number.digits =
            whole + count <= 8
                ? leadingNumber((word & ((ByteWord{1} << (8 * whole)) - 1)) | (first << (8 * whole)), whole + count)
                : leadingNumber(word, whole) * powersOfTen[static_cast<std::size_t>(count)] +
                      leadingNumber(first, count);
        number.fractionDigits = count;
        return fraction + count;
    }
    const ByteWord second = loadWord(fraction + 8);
    const ByteWord secondStops = nonDigits(second) | pastEnd(end - fraction - 8);
    if (secondStops == 0 && isDigitBefore(fraction + 16, end))
        return nullptr;
    const int more = secondStops == 0 ? 8 : firstFlaggedByte(secondStops);
    const int count = whole + 8 + more;
    if (count > PlainDecimal::maxDigits)
        return nullptr;
    // The digits of W and F as one run, eight at a time: W with the first of F, then the next
    // eight or fewer, then the one to three left.
    const std::uint64_t firstEight = eightDigits((word & ((ByteWord{1} << (8 * whole)) - 1)) | (first << (8 * whole)));
    const char* const ninth = fraction + 8 - whole;
    std::uint64_t digits = count >= 16 ? firstEight * powersOfTen[8] + eightDigits(loadWord(ninth))
                                       : firstEight * powersOfTen[static_cast<std::size_t>(count - 8)] +
                                             leadingNumber(loadWord(ninth), count - 8);
    for (const char* c = ninth + 8; c < ninth + count - 8; ++c)
        digits = digits * 10 + static_cast<unsigned>(*c - '0');
    number.digits = digits;
    number.fractionDigits = 8 + more;
    return fraction + 8 + more;
}

} // namespace quorvel::drevane::decimate
