// The items the examples inject, and how they print what a processor puts out: an item's time
// and its values in order of quantity name (the order of a QHash changes from run to run), or
// the end of the stream.
#pragma once

#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/StopStagingItem.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace examples {

// One value of one quantity at a time given in milliseconds.
inline boost::shared_ptr<quorvel::staging::StagingItem>
measurement(long long milliseconds, quorvel::staging::MeasuredQuantity::Type type, double value)
{
    using namespace quorvel::staging;
    const auto ticks = static_cast<unsigned long long>(milliseconds * Timespan::lsbsPerMillisecond());
    return MeasuredQuantitiesItem::create(Timestamp::fromInteger(ticks), DistancesToNextItem(),
                                          MeasuredQuantitiesItem::Values{{type, value}});
}

inline std::string itemText(const quorvel::staging::StagingItem& item)
{
    using namespace quorvel::staging;
    if (item.itemType() == stagingItemId<StopStagingItem>())
        return "end of stream";
    std::ostringstream text;
    text << item.itemTime() << ':';
    if (item.itemType() != stagingItemId<MeasuredQuantitiesItem>()) {
        text << ' ' << item.itemType();
        return text.str();
    }
    const auto& values = static_cast<const MeasuredQuantitiesItem&>(item).values();
    std::vector<std::pair<std::string, double>> named;
    for (auto value = values.begin(); value != values.end(); ++value)
        named.emplace_back(MeasuredQuantity::name(value.key()).toStdString(), value.value());
    std::sort(named.begin(), named.end());
    if (named.empty())
        text << " no values";
    for (const auto& [name, value] : named)
        text << ' ' << name << '=' << value;
    return text.str();
}

} // namespace examples
