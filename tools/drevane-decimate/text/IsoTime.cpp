#include "text/IsoTime.h"

#include "text/ByteWords.h"

#include <cstdint>
#include <string>

namespace quorvel::drevane::decimate {
namespace {

std::string_view malformed()
{
    static const std::string text = "is not a date and time of the forms " + std::string(isoTimeForms);
    return text;
}

constexpr std::string_view tooManyFractionDigits = "has more than 9 fraction digits";

// "YYYY-MM-DDTHH:MM:SS", "YYYY-MM-DDTHH:MM" and "YYYY-MM-DD".
constexpr std::size_t dateTimeLength = 19;
constexpr std::size_t minutesLength = 16;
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

// The date alone, or with the time of day without seconds, and '/' for the date's '-': the
// forms beside the fast path's, as the 10, 16 or 19 bytes at the start of `text`, which then
// begins after them. `withSeconds` tells whether a fraction may follow.
bool readShorterForms(std::string_view& text, DateTime& fields, bool& withSeconds)
{
    const char* const c = text.data();
    if (text.size() < dateLength || (c[4] != '-' && c[4] != '/') || c[7] != c[4])
        return false;
    fields = {digitsAt(c, 4), digitsAt(c + 5, 2), digitsAt(c + 8, 2), 0, 0, 0};
    std::size_t length = dateLength;
    if (text.size() > dateLength) {
        if (text.size() < minutesLength || (c[10] != 'T' && c[10] != ' ') || c[13] != ':')
            return false;
        fields.hour = digitsAt(c + 11, 2);
        fields.minute = digitsAt(c + 14, 2);
        length = minutesLength;
        withSeconds = text.size() >= dateTimeLength && c[16] == ':';
        if (withSeconds) {
            fields.second = digitsAt(c + 17, 2);
            length = dateTimeLength;
        }
    }
    if (fields.year == notDigits || fields.month == notDigits || fields.day == notDigits || fields.hour == notDigits ||
        fields.minute == notDigits || fields.second == notDigits)
        return false;
    text.remove_prefix(length);
    return true;
}

// readSecondFraction, which every ISO time read calls: here, so that it is inlined there.
Parsed<SecondFraction> fractionAt(std::string_view text, char decimalPoint)
{
    if (text.empty() || (text.front() != '.' && text.front() != decimalPoint))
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
        return {{}, malformed()};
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
    return text.size() >= dateLength && (text[4] == '-' || text[4] == '/') && text[7] == text[4] &&
           digitsAt(text.data(), 4) != notDigits && digitsAt(text.data() + 5, 2) != notDigits &&
           digitsAt(text.data() + 8, 2) != notDigits;
}

bool readUtcOffset(std::string_view text, bool compactAllowed, int& minutes)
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

Parsed<SecondFraction> readSecondFraction(std::string_view text, char decimalPoint)
{
    return fractionAt(text, decimalPoint);
}

Parsed<unsigned long long> parseIsoTime(std::string_view text, int defaultOffsetMinutes, char decimalPoint)
{
    text = trimBlanks(text);
    DateTime fields{};
    bool withSeconds = text.size() >= dateTimeLength && readDateTime(text.data(), fields);
    if (withSeconds)
        text.remove_prefix(dateTimeLength);
    else if (!readShorterForms(text, fields, withSeconds))
        return {0, malformed()};

    // A fraction belongs to the seconds; after the minutes or the date it is malformed.
    const Parsed<SecondFraction> fraction = withSeconds ? fractionAt(text, decimalPoint) : Parsed<SecondFraction>{};
    if (!fraction.ok())
        return {0, fraction.error};
    text.remove_prefix(fraction.value.length);
    int offsetMinutes = defaultOffsetMinutes;
    if (text == "Z")
        offsetMinutes = 0;
    else if (!text.empty() && !readUtcOffset(text, true, offsetMinutes))
        return {0, malformed()};
    return ticksOfCivilTime({fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second,
                             fraction.value.ticks, offsetMinutes});
}

Parsed<int> parseUtcOffset(std::string_view text)
{
    text = trimBlanks(text);
    if (text == "Z")
        return {0, {}};
    int minutes = 0;
    if (!readUtcOffset(text, false, minutes))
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
