// Rows of measured values as a host would produce them: one row per item, one column per
// quantity, 1 ms apart. The same rows feed the items and the flat-array baselines, so the two
// reduce exactly the same values.
#pragma once

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <QString>

#include <cstddef>
#include <random>
#include <vector>

namespace quorvel::bench {

inline constexpr std::size_t itemsPerPeriod = 1000; // 1 kHz items in 1 s periods
inline const staging::Timespan itemSpacing = staging::Timespan::fromMilliseconds(1);

inline std::vector<staging::MeasuredQuantity::Type> quantityTypes(std::size_t count)
{
    std::vector<staging::MeasuredQuantity::Type> types;
    for (std::size_t i = 1; i <= count; ++i)
        types.push_back(staging::MeasuredQuantity::registerType(QStringLiteral("q%1").arg(i)));
    return types;
}

// `rows` × `columns` values in row order, different for every seed.
inline std::vector<double> measuredValues(std::size_t rows, std::size_t columns, unsigned seed)
{
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> noise(20.0, 5.0);
    std::vector<double> values(rows * columns);
    for (double& value : values)
        value = noise(generator);
    return values;
}

// What a host does for every item: build the values hash and allocate the item.
inline boost::shared_ptr<staging::StagingItem>
makeItem(staging::Timestamp time, const std::vector<staging::MeasuredQuantity::Type>& types, const double* row)
{
    staging::MeasuredQuantitiesItem::Values values;
    for (std::size_t i = 0; i < types.size(); ++i)
        values.insert(types[i], row[i]);
    return staging::MeasuredQuantitiesItem::create(time, staging::DistancesToNextItem(itemSpacing, itemSpacing),
                                                   values);
}

} // namespace quorvel::bench
