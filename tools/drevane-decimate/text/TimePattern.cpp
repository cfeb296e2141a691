/*
 * Reads dates and times by a pattern of % directives. The pattern is compiled once into a list of
 * steps, each a run of blanks, a literal or a field, and each cell is then parsed by walking that
 * list while the steps take what they match off the front of the text. A second pass over the
 * finished list notes what follows each step, since that decides how many digits a number may take
 * and whether seconds read their own fraction. Fields that depend on one another, the 12-hour
 * clock and the day of the year, are settled after the last step.
 */
#include "text/TimePattern.h"

#include "text/DecimalTicks.h"
#include "text/IsoTime.h"

#include <array>

namespace quorvel::drevane::decimate {
namespace {

// In calendar order, as the index plus one is the month, and in lower case, as only the cell's
// letters are lowered before comparing.
constexpr std::array<std::string_view, 12> monthNames{"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Up to `maxDigits` digits at the start of `text`, at least one, which `text` then begins after;
// fewer when more would exceed `largest`, which leaves the digits to the next number.
bool readNumber(std::string_view& text, std::size_t maxDigits, unsigned& value, unsigned largest = ~0U)
{
    std::size_t count = 0;
    value = 0;
    // A character below '0' wraps round to a huge unsigned value, so one comparison refuses both
    // sides of the digits.
    for (; count < maxDigits && count < text.size() && static_cast<unsigned>(text[count] - '0') <= 9; ++count)
        value = value * 10 + static_cast<unsigned>(text[count] - '0');
    // Dividing by ten gives back the last digit read. For %m%d on 131, the month reads 13, exceeds
    // 12, becomes 1 and leaves 31 for the day. One digit is always kept, even if it exceeds the
    // limit.
    for (; count > 1 && value > largest; --count)
        value /= 10;
    text.remove_prefix(count);
    return count != 0;
}

// AM or PM in any case.
bool readMeridiem(std::string_view& text, bool& afternoon)
{
    if (text.size() < 2 || (lowered(text[1]) != 'm') || (lowered(text[0]) != 'a' && lowered(text[0]) != 'p'))
        return false;
    afternoon = lowered(text[0]) == 'p';
    text.remove_prefix(2);
    return true;
}

// The month's name, or its first three letters, in any case.
bool readMonthName(std::string_view& text, unsigned& month)
{
    for (std::size_t index = 0; index < monthNames.size(); ++index) {
        const std::string_view name = monthNames[index];
        std::size_t matched = 0;
        while (matched < name.size() && matched < text.size() && lowered(text[matched]) == name[matched])
            ++matched;
        // Only the full name or exactly three letters count: "Sept" matches four letters of
        // september and is refused. No two months share their first three letters, so the first
        // hit is the right one.
        if (matched == name.size() || matched == 3) {
            month = static_cast<unsigned>(index + 1);
            text.remove_prefix(matched);
            return true;
        }
    }
    return false;
}

// 1 to 9 digits of a fraction of a second, rounded to the nearest tick.
bool readFractionDigits(std::string_view& text, std::int64_t& ticks)
{
    std::size_t count = 0;
    std::int64_t nanoseconds = 0;
    for (; count < 9 && count < text.size() && static_cast<unsigned>(text[count] - '0') <= 9; ++count)
        nanoseconds = nanoseconds * 10 + (text[count] - '0');
    if (count == 0)
        return false;
    // Pads the digits to nanoseconds: "5" becomes 500000000, which is 5000000 ticks.
    for (std::size_t digits = count; digits < 9; ++digits)
        nanoseconds *= 10;
    // Adding half a tick rounds to the nearest. 999999999 becomes 10000000 ticks, a full second,
    // so the result is not always below one.
    ticks = (nanoseconds + 50) / 100;
    text.remove_prefix(count);
    return true;
}

// Z, ±HH:MM, ±HHMM or ±HH.
bool readZone(std::string_view& text, int& minutes)
{
    if (!text.empty() && text.front() == 'Z') {
        minutes = 0;
        text.remove_prefix(1);
        return true;
    }
    // The longer forms go first: the two-digit form below would take +05 from +05:30 and leave :30
    // behind.
    for (const std::size_t length : {std::size_t{6}, std::size_t{5}}) {
        if (text.size() >= length && readUtcOffset(text.substr(0, length), length == 5, minutes)) {
            text.remove_prefix(length);
            return true;
        }
    }
    unsigned hours = 0;
    if (text.size() >= 3 && (text[0] == '+' || text[0] == '-')) {
        std::string_view digits = text.substr(1, 2);
        // Both characters must be digits, so +5 followed by a blank is refused. The sign applies
        // to the whole offset: -05 gives -300 minutes.
        if (readNumber(digits, 2, hours) && digits.empty()) {
            minutes = (text[0] == '-' ? -60 : 60) * static_cast<int>(hours);
            text.remove_prefix(3);
            return true;
        }
    }
    return false;
}

} // namespace

// A step of blanks carries Field::Year as a filler, so the field means something only once blanks
// and literals are ruled out.
bool TimePattern::isNumber(const Step& step)
{
    return step.literal.empty() && !step.blanks && step.field != Field::MonthName && step.field != Field::Meridiem &&
           step.field != Field::Zone;
}

// One percent sign is enough; whether the pattern is valid is for compile to tell.
bool TimePattern::isPattern(std::string_view text)
{
    return text.find('%') != std::string_view::npos;
}

// Returns nothing and sets `error` at the first fault in the pattern; on success `error` is left
// as it was.
std::optional<TimePattern> TimePattern::compile(std::string_view pattern, std::string& error)
{
    TimePattern compiled;
    compiled.m_text = std::string(pattern);
    compiled.m_mismatch = "does not fit the pattern '" + compiled.m_text + "'";
    std::vector<Step>& steps = compiled.m_steps;
    std::string given;
    const auto addLiteral = [&steps](char c) {
        // Neighbouring literal characters, %% included, join into one step; a field or blanks
        // before them start a new one.
        if (steps.empty() || steps.back().literal.empty())
            steps.emplace_back();
        steps.back().literal += c;
    };
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        if (isBlank(c)) {
            // A run of blanks becomes one step, which matches any number of blanks in the cell,
            // even none.
            if (steps.empty() || !steps.back().blanks)
                steps.push_back({Field::Year, {}, true, false, false});
            continue;
        }
        if (c != '%') {
            addLiteral(c);
            continue;
        }
        // Moves on to the directive's letter, and must find one before it is read below.
        if (++at == pattern.size()) {
            error = "ends in a lone %: write %% for a percent sign";
            return std::nullopt;
        }
        const char directive = pattern[at];
        if (directive == '%') {
            addLiteral('%');
            continue;
        }
        // Paired by position with the fields below: a letter added to one needs its field at the
        // same place in the other. b and B both stand for the month's name.
        static constexpr std::string_view letters = "YymbBdjHIpMSfz";
        static constexpr std::array<Field, 14> fields{
            Field::Year,   Field::ShortYear, Field::Month,    Field::MonthName,  Field::MonthName,
            Field::Day,    Field::DayOfYear, Field::Hour,     Field::TwelveHour, Field::Meridiem,
            Field::Minute, Field::Second,    Field::Fraction, Field::Zone};
        const std::size_t index = letters.find(directive);
        if (index == std::string_view::npos) {
            error = "has %" + std::string(1, directive) + ", which is not one of " + std::string(timePatternDirectives);
            return std::nullopt;
        }
        const Field field = fields[index];
        // A field given twice, or the year, month or day in two ways, would leave one of them unused.
        const char kind = field == Field::ShortYear    ? 'Y'
                          : field == Field::MonthName  ? 'm'
                          : field == Field::TwelveHour ? 'H'
                                                       : directive;
        if (given.find(kind) != std::string::npos || (kind == 'j' && given.find_first_of("md") != std::string::npos) ||
            ((kind == 'm' || kind == 'd') && given.find('j') != std::string::npos)) {
            error = "gives the same part of the time twice (%" + std::string(1, directive) + ")";
            return std::nullopt;
        }
        given += kind;
        compiled.m_hasDayOfYear |= field == Field::DayOfYear;
        compiled.m_hasTwelveHour |= field == Field::TwelveHour;
        steps.push_back({field, {}, false, false, false});
    }
    // Reached by patterns of blanks and literals only, such as %%.
    if (given.empty()) {
        error = "has no directive of a date or a time, such as %Y or %H";
        return std::nullopt;
    }
    if (given.find('p') != std::string::npos && !compiled.m_hasTwelveHour) {
        error = "has %p without %I, the hour it is the half of the day of";
        return std::nullopt;
    }
    // Needs the complete list, as each step is judged by the one after it.
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step* next = index + 1 < steps.size() ? &steps[index + 1] : nullptr;
        steps[index].numberFollows = next != nullptr && isNumber(*next);
        if (steps[index].field != Field::Second || !steps[index].literal.empty() || steps[index].blanks)
            continue;
        // A pattern that spells out the fraction reads it itself.
        steps[index].fractionFollows = next == nullptr || next->blanks ||
                                       (next->literal.empty() ? next->field != Field::Fraction
                                                              : next->literal[0] != '.' && next->literal[0] != ',');
    }
    return compiled;
}

// The given offset holds unless a %z step replaces it. Values are not checked against their ranges
// while reading, apart from where digits are split between numbers; they go on to ticksOfCivilTime
// as read.
Parsed<unsigned long long> TimePattern::parse(std::string_view cell, int defaultOffsetMinutes, char decimalPoint) const
{
    std::string_view text = trimBlanks(cell);
    CivilTime time;
    time.offsetMinutes = defaultOffsetMinutes;
    unsigned dayOfYear = 0;
    bool afternoon = false;
    bool fits = true;
    for (const Step& step : m_steps) {
        if (step.blanks) {
            while (!text.empty() && isBlank(text.front()))
                text.remove_prefix(1);
            continue;
        }
        if (!step.literal.empty()) {
            // Compared exactly, case included. Near the end of the cell substr gives a shorter
            // piece, which then simply differs.
            fits = text.substr(0, step.literal.size()) == step.literal;
            if (fits)
                text.remove_prefix(step.literal.size());
        } else {
            // Right before another number, a number takes no more digits than its range.
            const auto number = [&](std::size_t digits, unsigned largest, unsigned& value) {
                // For %H%M on 930, the hour first reads 93, exceeds 23 and falls back to 9,
                // leaving 30 for the minutes. Without a number after it, the hour would keep 93.
                return readNumber(text, digits, value, step.numberFollows ? largest : ~0U);
            };
            switch (step.field) {
            case Field::Year:
                fits = number(4, 9999, time.year);
                break;
            case Field::ShortYear:
                fits = number(2, 99, time.year);
                // 68 becomes 2068 and 69 becomes 1969.
                time.year += time.year < 69 ? 2000 : 1900;
                break;
            case Field::Month:
                fits = number(2, 12, time.month);
                break;
            case Field::MonthName:
                fits = readMonthName(text, time.month);
                break;
            case Field::Day:
                fits = number(2, 31, time.day);
                break;
            case Field::DayOfYear:
                fits = number(3, 366, dayOfYear);
                break;
            case Field::Hour:
                fits = number(2, 23, time.hour);
                break;
            case Field::TwelveHour:
                fits = number(2, 12, time.hour);
                break;
            case Field::Meridiem:
                fits = readMeridiem(text, afternoon);
                break;
            case Field::Minute:
                fits = number(2, 59, time.minute);
                break;
            case Field::Second:
                fits = number(2, 59, time.second);
                // A faulty fraction returns its own error at once, more telling than the general
                // mismatch.
                if (fits && step.fractionFollows) {
                    const Parsed<SecondFraction> fraction = readSecondFraction(text, decimalPoint);
                    if (!fraction.ok())
                        return {0, fraction.error};
                    time.fractionTicks = fraction.value.ticks;
                    text.remove_prefix(fraction.value.length);
                }
                break;
            case Field::Fraction:
                fits = readFractionDigits(text, time.fractionTicks);
                break;
            case Field::Zone:
                fits = readZone(text, time.offsetMinutes);
                break;
            }
        }
        // The text no longer lines up with the steps, so the rest are not tried.
        if (!fits)
            break;
    }
    // Text left over after the last step is a mismatch too. The error is a view of m_mismatch, so
    // it must not be used after this pattern is gone.
    if (!fits || !text.empty())
        return {0, m_mismatch};
    if (m_hasTwelveHour) {
        // Tested before the conversion, which would turn 0 or 13 into a believable hour. 12 AM
        // becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        if (time.hour == 0 || time.hour > 12)
            return {0, "has an hour outside 1 to 12 (%I)"};
        time.hour = time.hour % 12 + (afternoon ? 12 : 0);
    }
    if (m_hasDayOfYear) {
        // Waits until here because the year may come after %j in the pattern. This limit also
        // ensures that the loop below stops by December.
        if (dayOfYear == 0 || dayOfYear > (isLeapYear(time.year) ? 366U : 365U))
            return {0, "has a day of the year that its year does not have"};
        // January's days first, then each month's in turn.
        time.month = 1;
        // Day 60 of 2024 leaves 29 after January, which February has: 29 February. In 2023
        // February takes 28 more, leaving 1 March.
        while (dayOfYear > daysInMonth(time.year, time.month))
            dayOfYear -= daysInMonth(time.year, time.month++);
        time.day = dayOfYear;
    }
    return ticksOfCivilTime(time);
}

} // namespace quorvel::drevane::decimate
