/*
 * Lets an item carry its smallest and largest distance to the next item as one value, and prints
 * an item id by its name.
 */
#include <quorvel/staging/StopStagingItem.h>

#include <ostream>

namespace quorvel::staging {

std::ostream& operator<<(std::ostream& out, StagingItemId id)
{
    return out << id.name();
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
    // The pair is replaced as a whole, so the old maximum is copied over; nothing here compares
    // the two bounds.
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

StopStagingItem::StopStagingItem() = default;
StopStagingItem::~StopStagingItem() = default;

} // namespace quorvel::staging
