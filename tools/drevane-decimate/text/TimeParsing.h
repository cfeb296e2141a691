// The time column: decimal text in a chosen unit to Timestamp ticks (100 ns) and back, exactly.
#pragma once

#include "text/Parsed.h"
#include "text/PlainDecimal.h"
#include "text/TimeUnits.h"

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

// `unit` is one that suits a time column. A non-negative decimal number (an exponent is
// allowed) rounded to the nearest tick, ties away from zero. Fails for anything else and for a
// time beyond the last Timestamp.
[[nodiscard]] Parsed<unsigned long long> parseTime(std::string_view text, TimeUnit unit, char decimalPoint = '.');

// The common case on its own, inline: a plain decimal at the start of [begin, end) that is a
// whole number of ticks, at most 19 digits of them (readPlainDecimalAt); where it ends, null
// for any other text. The 8 bytes from end on must be readable.
[[nodiscard, gnu::always_inline]] inline const char* readPlainTimeAt(const char* begin, const char* end, TimeUnit unit,
                                                                     unsigned long long& ticks, char decimalPoint = '.')
{
    const int exponent = definitionOf(unit).tickExponent;
    PlainDecimal time;
    const char* const stop = readPlainDecimalAt(begin, end, time, decimalPoint);
    if (stop == nullptr || time.fractionDigits > exponent || time.wholeDigits + exponent > PlainDecimal::maxDigits)
        return nullptr;
    ticks = time.digits * powersOfTen[static_cast<std::size_t>(exponent - time.fractionDigits)];
    return stop;
}

// Whether the cell is such a time (readPlainTimeAt), and nothing else, which parseTime reads.
// The 8 bytes after the cell must be readable.
[[nodiscard]] inline bool readPlainTime(std::string_view cell, TimeUnit unit, unsigned long long& ticks,
                                        char decimalPoint = '.')
{
    const char* const end = cell.data() + cell.size();
    return !cell.empty() && readPlainTimeAt(cell.data(), end, unit, ticks, decimalPoint) == end;
}

// Appends the exact decimal value of `ticks` in `unit`, without trailing zeros ("1.5", "0").
void appendTime(std::string& out, unsigned long long ticks, TimeUnit unit);

} // namespace quorvel::drevane::decimate
