// The units of time the program reads and writes, in one table: the time column's unit, the
// period's unit and their names on the command line all come from it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

enum class TimeUnit { Nanoseconds, Microseconds, Milliseconds, Seconds, Minutes, Hours, Days };

struct TimeUnitDefinition {
    TimeUnit unit;
    std::string_view name;
    // One unit is factor * 10^tickExponent ticks of 100 ns.
    unsigned factor;
    int tickExponent;

    // A time column counts in a power of ten of ticks, so that its text converts digit by digit.
    constexpr bool suitsTimeColumn() const { return factor == 1; }
};

inline constexpr std::array<TimeUnitDefinition, 7> timeUnits{{
    {TimeUnit::Nanoseconds, "ns", 1, -2},
    {TimeUnit::Microseconds, "us", 1, 1},
    {TimeUnit::Milliseconds, "ms", 1, 4},
    {TimeUnit::Seconds, "s", 1, 7},
    {TimeUnit::Minutes, "min", 6, 8},
    {TimeUnit::Hours, "h", 36, 9},
    {TimeUnit::Days, "d", 864, 9},
}};

[[nodiscard]] constexpr const TimeUnitDefinition& definitionOf(TimeUnit unit)
{
    return timeUnits[static_cast<std::size_t>(unit)];
}

// The unit whose name ends `text`, the longest such name ("ms", not "s"); none when no name does.
[[nodiscard]] std::optional<TimeUnitDefinition> unitEnding(std::string_view text);

} // namespace quorvel::drevane::decimate
