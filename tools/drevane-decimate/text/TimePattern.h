// Times written by a pattern of strptime-style directives, such as "%d.%m.%Y %H:%M", to
// Timestamp ticks (CivilTime.h). The pattern is compiled once; reading a cell then walks its
// steps without allocating.
#pragma once

#include "text/CivilTime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate {

// The directives, for messages.
inline constexpr std::string_view timePatternDirectives =
    "%Y (year), %y (year 69-99 of 1900, 00-68 of 2000), %m, %d, %j (day of year), %b (month name), "
    "%H, %I (hour 1-12) with %p (AM or PM), %M, %S (with a fraction if one follows), %f (fraction digits), "
    "%z (Z, +HH:MM or +HHMM), %%";

class TimePattern {
public:
    // The pattern, or none with the reason in `error`: an unknown directive, or one given twice.
    [[nodiscard]] static std::optional<TimePattern> compile(std::string_view pattern, std::string& error);

    // Whether `text` is a pattern rather than a name: it has a '%'.
    [[nodiscard]] static bool isPattern(std::string_view text);

    // The cell, without the blanks around it, read by the pattern: numbers of up to the
    // directive's digits (%Y 4, %j 3, the others 2), at least one, and right before another
    // number no more than its range takes ("840" by %H%M is 8:40); a blank in the pattern
    // matches any run of blanks, even none; other characters match themselves; the whole cell
    // must be read. What the pattern leaves out is 1900-01-01 00:00:00; a time without %z is
    // on a clock `defaultOffsetMinutes` east of UTC. With a `decimalPoint` of ',' a comma may
    // begin the fraction of %S. Fails for a cell that does not fit the pattern and for a time
    // that CivilTime refuses.
    [[nodiscard]] Parsed<unsigned long long> parse(std::string_view cell, int defaultOffsetMinutes = 0,
                                                   char decimalPoint = '.') const;

    [[nodiscard]] const std::string& text() const { return m_text; }

private:
    enum class Field {
        Year,
        ShortYear,
        Month,
        MonthName,
        Day,
        DayOfYear,
        Hour,
        TwelveHour,
        Meridiem,
        Minute,
        Second,
        Fraction,
        Zone
    };

    struct Step {
        // A literal when `literal` is not empty, a run of blanks when `blanks`, else `field`.
        Field field = Field::Year;
        std::string literal;
        bool blanks = false;
        // For %S: whether a fraction may follow within the field.
        bool fractionFollows = false;
        // For a number: whether another number follows it at once.
        bool numberFollows = false;
    };

    // Whether the step reads digits.
    [[nodiscard]] static bool isNumber(const Step& step);

    std::string m_text;
    std::vector<Step> m_steps;
    bool m_hasDayOfYear = false;
    bool m_hasTwelveHour = false;
    // "does not fit --time-format '...'", viewed by the errors of parse.
    std::string m_mismatch;
};

} // namespace quorvel::drevane::decimate
