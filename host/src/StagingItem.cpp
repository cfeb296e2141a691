#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/StopStagingItem.h>

#include <limits>
#include <ostream>

namespace quorvel::staging {

std::ostream& operator<<(std::ostream& out, StagingItemId id)
{
    return out << id.name();
}

StagingItem::StagingItem(StagingItemId itemType, const Timestamp& itemTime, const DistancesToNextItem& distances)
    : m_itemType(itemType), m_itemTime(itemTime), m_distances(distances)
{
}

StagingItem::~StagingItem() = default;

DistancesToNextItem StagingItem::distancesToNextItem() const
{
    return m_distances;
}

void StagingItem::setDistancesToNextItem(const DistancesToNextItem& distances)
{
    m_distances = distances;
}

Timespan StagingItem::minDistanceToNextItem() const
{
    return m_distances.min();
}

void StagingItem::setMinDistanceToNextItem(Timespan distance)
{
    m_distances = DistancesToNextItem(distance, m_distances.max());
}

Timespan StagingItem::maxDistanceToNextItem() const
{
    return m_distances.max();
}

void StagingItem::setMaxDistanceToNextItem(Timespan distance)
{
    m_distances = DistancesToNextItem(m_distances.min(), distance);
}

MeasuredQuantitiesItem::MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances)
    : StagingItemImplHelper(itemTime, distances)
{
}

MeasuredQuantitiesItem::MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances,
                                               const Values& values)
    : StagingItemImplHelper(itemTime, distances), m_values(values)
{
}

MeasuredQuantitiesItem::~MeasuredQuantitiesItem() = default;

QSet<MeasuredQuantity::Type> MeasuredQuantitiesItem::containedTypes() const
{
    QSet<MeasuredQuantity::Type> types;
    types.reserve(m_values.size());
    for (auto it = m_values.keyBegin(); it != m_values.keyEnd(); ++it)
        types.insert(*it);
    return types;
}

double MeasuredQuantitiesItem::value(MeasuredQuantity::Type type) const
{
    return m_values.value(type, std::numeric_limits<double>::quiet_NaN());
}

StopStagingItem::StopStagingItem() = default;
StopStagingItem::~StopStagingItem() = default;

} // namespace quorvel::staging
