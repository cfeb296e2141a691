/*
 * Sorts one cell by its shape, trying the forms in a fixed order and stopping at the first that
 * fits. For dates in day, month and year order it builds the matching pattern piece by piece:
 * digit runs are taken off the front of the text, the separators between them are checked, and the
 * time of day is worked out separately and appended. Both orders of day and month are returned
 * when the numbers allow both.
 */
#include "text/TimeFormatGuess.h"

#include "text/CivilTime.h"
#include "text/DecimalTicks.h"
#include "text/IsoTime.h"

#include <algorithm>

namespace quorvel::drevane::decimate {
namespace {

constexpr std::size_t dateDigits = 8;
constexpr unsigned firstDateLikeYear = 1900;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits at the start of `text`, which then begins after them.
std::string_view takeDigits(std::string_view& text)
{
    std::size_t count = 0;
    while (count < text.size() && isDigit(text[count]))
        ++count;
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

// No check for overflow: callers pass at most four digits. An empty text gives 0.
unsigned valueOf(std::string_view digits)
{
    unsigned value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// The month is checked before the day, so daysInMonth is asked only about months 1 to 12. 19580329
// passes; 19580230 does not, and stays a plain number.
bool looksLikeCompactDate(std::string_view text)
{
    if (text.size() != dateDigits || !std::all_of(text.begin(), text.end(), isDigit))
        return false;
    const unsigned year = valueOf(text.substr(0, 4));
    const unsigned month = valueOf(text.substr(4, 2));
    const unsigned day = valueOf(text.substr(6, 2));
    return year >= firstDateLikeYear && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// The pattern of a time of day as the whole of `text`: H:MM, HH:MM:SS with or without a
// fraction, HHMM or HHMMSS; empty when it is none of them.
std::string timeOfDayPattern(std::string_view text, char decimalPoint)
{
    const std::string_view hours = takeDigits(text);
    // Without colons, the length of the digit run alone tells the form: 1230 is HHMM, 123000 is
    // HHMMSS. The values are not range-checked, here or below.
    if (hours.size() == 4 && text.empty())
        return "%H%M";
    if (hours.size() == 6 && text.empty())
        return "%H%M%S";
    if (hours.empty() || hours.size() > 2 || text.empty() || text.front() != ':')
        return {};
    text.remove_prefix(1);
    if (takeDigits(text).size() != 2)
        return {};
    if (text.empty())
        return "%H:%M";
    if (text.front() != ':')
        return {};
    text.remove_prefix(1);
    if (takeDigits(text).size() != 2)
        return {};
    const Parsed<SecondFraction> fraction = readSecondFraction(text, decimalPoint);
    // The fraction must reach the end of the text, or something unknown follows the seconds and no
    // pattern fits.
    return fraction.ok() && fraction.value.length == text.size() ? "%H:%M:%S" : "";
}

// The time of day, or one on a 12-hour clock with AM or PM after it.
std::string clockPattern(std::string_view text, char decimalPoint)
{
    const auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::size_t size = text.size();
    // At least three characters, so that `hours` below has one left for back() to read.
    if (size < 3 || lowered(text[size - 1]) != 'm' ||
        (lowered(text[size - 2]) != 'a' && lowered(text[size - 2]) != 'p'))
        return timeOfDayPattern(text, decimalPoint);
    std::string_view hours = text.substr(0, size - 2);
    const bool blank = hours.back() == ' ';
    std::string pattern = timeOfDayPattern(trimBlanks(hours), decimalPoint);
    if (pattern.size() < 2 || pattern[1] != 'H')
        return {};
    // Each pattern of timeOfDayPattern starts with %H, so its second character is the hour's
    // directive. 1:30 PM goes from %H:%M to %I:%M and ends up as %I:%M %p.
    pattern[1] = 'I';
    return pattern + (blank ? " %p" : "%p");
}

// D/M/Y or M/D/Y with '/', '.' or '-', a year of two or four digits, then optionally a blank
// or T and the time of day.
std::vector<std::string> dayMonthYearPatterns(std::string_view text, char decimalPoint)
{
    const std::string_view first = takeDigits(text);
    if (first.empty() || first.size() > 2 || text.empty())
        return {};
    const char separator = text.front();
    if (separator != '/' && separator != '.' && separator != '-')
        return {};
    text.remove_prefix(1);
    const std::string_view second = takeDigits(text);
    // The second separator must be the same as the first: 01/06-93 is no date here.
    if (second.empty() || second.size() > 2 || text.empty() || text.front() != separator)
        return {};
    text.remove_prefix(1);
    const std::string_view year = takeDigits(text);
    if (year.size() != 2 && year.size() != 4)
        return {};
    std::string timeOfDay;
    if (!text.empty()) {
        const char between = text.front();
        text.remove_prefix(1);
        timeOfDay = clockPattern(trimBlanks(text), decimalPoint);
        if ((between != ' ' && between != '\t' && between != 'T') || timeOfDay.empty())
            return {};
        // Any blanks before the time become one blank in the pattern, while a T is kept as a
        // literal.
        timeOfDay.insert(0, 1, between == 'T' ? 'T' : ' ');
    }
    const std::string sep(1, separator);
    const std::string yearPattern = year.size() == 4 ? "%Y" : "%y";
    const std::string monthFirst = "%m" + sep + "%d" + sep + yearPattern + timeOfDay;
    const std::string dayFirst = "%d" + sep + "%m" + sep + yearPattern + timeOfDay;
    const unsigned a = valueOf(first);
    const unsigned b = valueOf(second);
    // Neither number can be a month when both exceed 12, and a zero is no day or month. With just
    // one above 12, that one is the day: 30.06.2000 leaves only day first, while 01/06/93 keeps
    // both orders.
    if (a == 0 || b == 0 || (a > 12 && b > 12))
        return {};
    if (a > 12)
        return {dayFirst};
    if (b > 12)
        return {monthFirst};
    // Dates with slashes are mostly written month first, with dots and dashes day first.
    if (separator == '/')
        return {monthFirst, dayFirst};
    return {dayFirst, monthFirst};
}

} // namespace

TimeFormatGuess guessTimeFormat(std::string_view cell, char decimalPoint)
{
    const std::string_view text = trimBlanks(cell);
    // Must come before the number test, which would also accept eight digits and hide that they
    // read as a date.
    if (looksLikeCompactDate(text))
        return {TimeFormatGuess::Kind::NumberLikeDate, {"%Y%m%d"}};
    // Comes before the date patterns, so 12.5 is a number and never the start of a date with dots.
    if (parseDecimalNumber(text, decimalPoint).ok())
        return {TimeFormatGuess::Kind::Number, {}};
    if (looksLikeIsoDate(text))
        return {TimeFormatGuess::Kind::Date, {}};
    std::vector<std::string> patterns = dayMonthYearPatterns(text, decimalPoint);
    if (!patterns.empty())
        return {TimeFormatGuess::Kind::NeedsPattern, std::move(patterns)};
    return {};
}

} // namespace quorvel::drevane::decimate
