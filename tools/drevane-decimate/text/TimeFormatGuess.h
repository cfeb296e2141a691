// What the first time of a column tells of the others, when no format is given: numbers, dates
// in a form that reads the same in every row, or dates that need their pattern.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate {

struct TimeFormatGuess {
    enum class Kind {
        // A decimal number.
        Number,
        // YYYY-MM-DD or YYYY/MM/DD, with or without the time of day (IsoTime.h).
        Date,
        // A number of eight digits that reads as a date from 1900-01-01 (19580329): read as a
        // number, but `patterns` would read it as a date.
        NumberLikeDate,
        // A date with its day, month and year in another order (01/06/93, 30.06.2000 12:00), or
        // with a time of day as HHMM: `patterns` read it, the likelier first.
        NeedsPattern,
        // None of these.
        Unknown,
    };
    Kind kind = Kind::Unknown;
    std::vector<std::string> patterns;
};

// The cell's blanks around it are ignored; `decimalPoint` is '.' or ','.
[[nodiscard]] TimeFormatGuess guessTimeFormat(std::string_view cell, char decimalPoint = '.');

} // namespace quorvel::drevane::decimate
