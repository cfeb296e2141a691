#include "text/IsoTime.h"

#include "text/ByteWords.h"

#include <cstdint>

namespace quorvel::drevane::decimate {
namespace {

constexpr std::string_view malformed = "is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SS[.fraction][Z|+HH:MM])";
constexpr std::string_view tooManyFractionDigits = "has more than 9 fraction digits";
constexpr std::string_view badMonth = "has a month outside 01 to 12";
constexpr std::string_view badDay = "has a day that its month does not have";
constexpr std::string_view badHour = "has an hour outside 00 to 23";
constexpr std::string_view badMinute = "has a minute outside 00 to 59";
constexpr std::string_view badSecond = "has a second outside 00 to 59";
constexpr std::string_view badZone = "has a UTC offset outside -23:59 to +23:59";
constexpr std::string_view beforeEpoch = "is before 1970-01-01T00:00:00Z";

constexpr std::int64_t ticksPerSecond = 10'000'000;
constexpr std::int64_t secondsPerDay = 86'400;
constexpr int maxOffsetMinutes = 23 * 60 + 59;
// "YYYY-MM-DDTHH:MM:SS" and "YYYY-MM-DD".
constexpr std::size_t dateTimeLength = 19;
constexpr std::size_t dateLength = 10;

// A field that is not all digits reads as this, which no range check lets through.
constexpr unsigned notDigits = 100'000;

unsigned digitsAt(const char* c, int count)
{
    unsigned value = 0;
    bool allDigits = true;
    for (int i = 0; i < count; ++i) {
        const auto digit = static_cast<unsigned>(c[i] - '0');
        allDigits &= digit <= 9;
        value = value * 10 + digit;
    }
    return allDigits ? value : notDigits;
}

bool isLeapYear(unsigned year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned daysInMonth(unsigned year, unsigned month)
{
    if (month == 2)
        return isLeapYear(year) ? 29 : 28;
    // 31 for the odd months up to July and the even ones from August.
    return 30 + ((month + (month >> 3)) & 1);
}

// Days from 1970-01-01 to a valid date of years 0 to 9999, counted in 400-year eras that start
// on 1 March so that the leap day ends a year.
std::int64_t daysFromCivil(unsigned year, unsigned month, unsigned day)
{
    const unsigned marchYear = year + 400 - (month <= 2);
    const unsigned era = marchYear / 400;
    const unsigned yearOfEra = marchYear % 400;
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Era 0 began on 0000-03-01, 719 468 days before 1970-01-01; 400 years were added above.
    return static_cast<std::int64_t>(era) * 146'097 + dayOfEra - 719'468 - 146'097;
}

struct CivilDate {
    unsigned long long year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(unsigned long long days)
{
    const unsigned long long fromEraStart = days + 719'468;
    const unsigned long long era = fromEraStart / 146'097;
    const auto dayOfEra = static_cast<unsigned>(fromEraStart % 146'097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned marchMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * marchMonth + 2) / 5 + 1;
    const unsigned month = marchMonth < 10 ? marchMonth + 3 : marchMonth - 9;
    return {era * 400 + yearOfEra + (month <= 2), month, day};
}

// ±HH:MM, or ±HHMM when `compactAllowed`, as all of `text`. False when it is not that shape;
// `minutes` then is unspecified, and is beyond maxOffsetMinutes for an hour or minute out of
// range.
bool readOffset(std::string_view text, bool compactAllowed, int& minutes)
{
    const bool colon = text.size() == 6 && text[3] == ':';
    const bool compact = compactAllowed && text.size() == 5;
    if ((!colon && !compact) || (text[0] != '+' && text[0] != '-'))
        return false;
    const unsigned hours = digitsAt(text.data() + 1, 2);
    const unsigned rest = digitsAt(text.data() + (colon ? 4 : 3), 2);
    if (hours == notDigits || rest == notDigits)
        return false;
    const unsigned magnitude = hours > 23 || rest > 59 ? maxOffsetMinutes + 1 : hours * 60 + rest;
    minutes = text[0] == '-' ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return true;
}

struct DateTime {
    unsigned year;
    unsigned month;
    unsigned day;
    unsigned hour;
    unsigned minute;
    unsigned second;
};

// Each byte of `word` xor '0', with the bytes of `separators` xor their expected character
// zero: false unless every other byte is a digit and every separator matches.
bool digitsAndSeparators(ByteWord word, ByteWord separators, ByteWord separatorMask, ByteWord& offsets)
{
    offsets = word ^ eachByte('0') ^ separators;
    const ByteWord notDigit = ((offsets + eachByte(0x76)) | offsets) & highBits;
    return (notDigit | (offsets & separatorMask)) == 0;
}

unsigned byteAt(ByteWord word, int index)
{
    return static_cast<unsigned>(word >> (8 * index)) & 0xFF;
}

unsigned pairAt(ByteWord offsets, int index)
{
    return byteAt(offsets, index) * 10 + byteAt(offsets, index + 1);
}

// "YYYY-MM-DDTHH:MM:SS" (or a space for the T) as the 19 bytes at `c`, read as two words that
// overlap: bytes 0 to 7, and 11 to 18 for the time of day; the day and the T are read alone.
bool readDateTime(const char* c, DateTime& fields)
{
    constexpr ByteWord dashes = ByteWord{'-' ^ '0'} << 32 | ByteWord{'-' ^ '0'} << 56;
    constexpr ByteWord dashMask = ByteWord{0xFF} << 32 | ByteWord{0xFF} << 56;
    constexpr ByteWord colons = ByteWord{':' ^ '0'} << 16 | ByteWord{':' ^ '0'} << 40;
    constexpr ByteWord colonMask = ByteWord{0xFF} << 16 | ByteWord{0xFF} << 40;
    ByteWord date = 0;
    ByteWord time = 0;
    const unsigned day = digitsAt(c + 8, 2);
    if (!digitsAndSeparators(loadWord(c), dashes, dashMask, date) ||
        !digitsAndSeparators(loadWord(c + 11), colons, colonMask, time) || day == notDigits ||
        (c[10] != 'T' && c[10] != ' '))
        return false;
    fields = {pairAt(date, 0) * 100 + pairAt(date, 2),
              pairAt(date, 5),
              day,
              pairAt(time, 0),
              pairAt(time, 3),
              pairAt(time, 6)};
    return true;
}

struct Fraction {
    std::int64_t ticks = 0;
    std::size_t length = 0;
};

// The '.' and digits at the start of `text`, rounded to ticks; length 0 when there is none.
Parsed<Fraction> readFraction(std::string_view text)
{
    if (text.empty() || text.front() != '.')
        return {};
    std::size_t count = 1;
    std::int64_t nanoseconds = 0;
    while (count < text.size() && static_cast<unsigned>(text[count] - '0') <= 9) {
        if (count > 9)
            return {{}, tooManyFractionDigits};
        nanoseconds = nanoseconds * 10 + (text[count] - '0');
        ++count;
    }
    if (count == 1)
        return {{}, malformed};
    for (std::size_t digits = count - 1; digits < 9; ++digits)
        nanoseconds *= 10;
    // Adding half a tick carries exactly when the first dropped digit is 5 or more.
    return {{(nanoseconds + 50) / 100, count}, {}};
}

void appendDigits(char*& out, unsigned long long value, int count)
{
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
    out += count;
}

} // namespace

bool looksLikeIsoDate(std::string_view cell)
{
    const std::string_view text = trimBlanks(cell);
    return text.size() >= dateLength && text[4] == '-' && text[7] == '-' && digitsAt(text.data(), 4) != notDigits &&
           digitsAt(text.data() + 5, 2) != notDigits && digitsAt(text.data() + 8, 2) != notDigits;
}

Parsed<unsigned long long> parseIsoTime(std::string_view text, int defaultOffsetMinutes)
{
    text = trimBlanks(text);
    DateTime fields{};
    if (text.size() < dateTimeLength || !readDateTime(text.data(), fields))
        return {0, malformed};
    const auto [year, month, day, hour, minute, second] = fields;

    text.remove_prefix(dateTimeLength);
    const Parsed<Fraction> fraction = readFraction(text);
    if (!fraction.ok())
        return {0, fraction.error};
    text.remove_prefix(fraction.value.length);
    int offsetMinutes = defaultOffsetMinutes;
    if (text == "Z")
        offsetMinutes = 0;
    else if (!text.empty() && !readOffset(text, true, offsetMinutes))
        return {0, malformed};

    if (month == 0 || month > 12)
        return {0, badMonth};
    if (day == 0 || day > daysInMonth(year, month))
        return {0, badDay};
    if (hour > 23)
        return {0, badHour};
    if (minute > 59)
        return {0, badMinute};
    if (second > 59)
        return {0, badSecond};
    if (offsetMinutes > maxOffsetMinutes || offsetMinutes < -maxOffsetMinutes)
        return {0, badZone};

    // Four-digit years end long before the last Timestamp, so only the epoch bounds the range.
    const std::int64_t seconds = daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second -
                                 std::int64_t{offsetMinutes} * 60;
    const std::int64_t ticks = seconds * ticksPerSecond + fraction.value.ticks;
    if (ticks < 0)
        return {0, beforeEpoch};
    return {static_cast<unsigned long long>(ticks), {}};
}

Parsed<int> parseUtcOffset(std::string_view text)
{
    text = trimBlanks(text);
    if (text == "Z")
        return {0, {}};
    int minutes = 0;
    if (!readOffset(text, false, minutes))
        return {0, "is not a UTC offset: +HH:MM, -HH:MM or Z"};
    if (minutes > maxOffsetMinutes || minutes < -maxOffsetMinutes)
        return {0, "is outside -23:59 to +23:59"};
    return {minutes, {}};
}

void appendIsoTime(std::string& out, unsigned long long ticks)
{
    const unsigned long long seconds = ticks / ticksPerSecond;
    const auto fraction = static_cast<unsigned>(ticks % ticksPerSecond);
    const CivilDate date = civilFromDays(seconds / secondsPerDay);
    const auto secondOfDay = static_cast<unsigned>(seconds % secondsPerDay);

    // The longest: a five-digit year and all seven fraction digits.
    char text[32];
    char* end = text;
    int yearDigits = 4;
    for (unsigned long long rest = date.year / 10'000; rest != 0; rest /= 10)
        ++yearDigits;
    appendDigits(end, date.year, yearDigits);
    *end++ = '-';
    appendDigits(end, date.month, 2);
    *end++ = '-';
    appendDigits(end, date.day, 2);
    *end++ = 'T';
    appendDigits(end, secondOfDay / 3600, 2);
    *end++ = ':';
    appendDigits(end, secondOfDay / 60 % 60, 2);
    *end++ = ':';
    appendDigits(end, secondOfDay % 60, 2);
    if (fraction != 0) {
        *end++ = '.';
        int digits = 7;
        unsigned significant = fraction;
        for (; significant % 10 == 0; significant /= 10)
            --digits;
        appendDigits(end, significant, digits);
    }
    *end++ = 'Z';
    out.append(text, end);
}

void appendIsoTime(std::string& out, long long ticks, int offsetMinutes)
{
    constexpr long long ticksPerMinute = 60 * ticksPerSecond;
    // 400 years are a whole number of days and weeks, so a time before the epoch is written as
    // the one 400 years later with the year put back.
    constexpr long long eraTicks = 146'097 * secondsPerDay * ticksPerSecond;
    long long local = ticks + offsetMinutes * ticksPerMinute;
    unsigned erasBack = 0;
    for (; local < 0; ++erasBack)
        local += eraTicks;
    const std::size_t start = out.size();
    appendIsoTime(out, static_cast<unsigned long long>(local));
    if (erasBack != 0) {
        char* year = out.data() + start;
        appendDigits(year, digitsAt(year, 4) - 400 * erasBack, 4);
    }
    if (offsetMinutes == 0)
        return;
    out.pop_back();
    const int minutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char zone[6] = {offsetMinutes < 0 ? '-' : '+'};
    char* end = zone + 1;
    appendDigits(end, static_cast<unsigned>(minutes / 60), 2);
    *end++ = ':';
    appendDigits(end, static_cast<unsigned>(minutes % 60), 2);
    out.append(zone, end);
}

} // namespace quorvel::drevane::decimate
