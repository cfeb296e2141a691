/*
 * Looks up a unit suffix by scanning the whole table, whose row order is checked against the enum
 * at compile time.
 */
#include "text/TimeUnits.h"

namespace quorvel::drevane::decimate {

static_assert(
    [] {
        for (std::size_t index = 0; index < timeUnits.size(); ++index) {
            if (static_cast<std::size_t>(timeUnits[index].unit) != index)
                return false;
        }
        return true;
    }(),
    "definitionOf finds a unit's row by its number");

std::optional<TimeUnitDefinition> unitEnding(std::string_view text)
{
    std::optional<TimeUnitDefinition> found;
    for (const TimeUnitDefinition& unit : timeUnits) {
        // The size test comes first: with a text shorter than the name, the subtraction would wrap
        // and substr would throw.
        const bool ends = text.size() >= unit.name.size() && text.substr(text.size() - unit.name.size()) == unit.name;
        if (ends && (!found || unit.name.size() > found->name.size()))
            found = unit;
    }
    return found;
}

} // namespace quorvel::drevane::decimate
