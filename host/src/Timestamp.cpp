/*
 * Prints timestamps and spans as decimal seconds in integer arithmetic, so no tick is lost to
 * rounding.
 */
#include <quorvel/utilities/Timestamp.h>

#include <ostream>

namespace quorvel::utilities {
namespace {

constexpr unsigned long long ticksPerSecond = 1000ull * Timespan::lsbsPerMillisecond();

void writeSeconds(std::ostream& out, unsigned long long ticks)
{
    out << ticks / ticksPerSecond;
    unsigned long long fraction = ticks % ticksPerSecond;
    if (fraction != 0) {
        // Seven digits fit a second of 10,000,000 ticks. Filling from the right keeps leading
        // zeros: a fraction of 50,000 becomes "0050000" and prints as ".005".
        char digits[8] = "0000000";
        for (int i = 6; i >= 0; --i, fraction /= 10)
            digits[i] = static_cast<char>('0' + fraction % 10);
        int end = 7;
        // Stops in time because a nonzero fraction has a nonzero digit.
        while (digits[end - 1] == '0')
            --end;
        digits[end] = '\0';
        out << '.' << digits;
    }
    out << 's';
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Timestamp& timestamp)
{
    writeSeconds(out, timestamp.toInteger());
    return out;
}

std::ostream& operator<<(std::ostream& out, const Timespan& span)
{
    const long long ticks = span.toInteger();
    if (ticks < 0)
        out << '-';
    // Negate in unsigned arithmetic so the most negative span stays exact.
    writeSeconds(out,
                 ticks < 0 ? 0ull - static_cast<unsigned long long>(ticks) : static_cast<unsigned long long>(ticks));
    return out;
}

} // namespace quorvel::utilities
