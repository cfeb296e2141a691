#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/StopStagingItem.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <thread>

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

MeasuredQuantitiesItem::MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances,
                                               const Types& types, const double* values)
    : StagingItemImplHelper(itemTime, distances), m_types(types)
{
    if (!m_types.isEmpty())
        m_hashState.store(HashState::Unmade, std::memory_order_relaxed);
    if (m_types.size() == 1) {
        m_listed.one = *values;
    } else if (m_types.size() > 1) {
        m_listed.many = new double[static_cast<std::size_t>(m_types.size())];
        std::copy(values, values + m_types.size(), m_listed.many);
    }
}

MeasuredQuantitiesItem::~MeasuredQuantitiesItem()
{
    if (m_types.size() > 1)
        delete[] m_listed.many;
}

const MeasuredQuantitiesItem::Values& MeasuredQuantitiesItem::values() const
{
    if (m_hashState.load(std::memory_order_acquire) != HashState::Made)
        makeHash();
    return m_values;
}

// The first caller makes the hash; one that comes meanwhile waits the moment it takes.
void MeasuredQuantitiesItem::makeHash() const
{
    HashState unmade = HashState::Unmade;
    if (!m_hashState.compare_exchange_strong(unmade, HashState::Making, std::memory_order_acquire)) {
        while (m_hashState.load(std::memory_order_acquire) != HashState::Made)
            std::this_thread::yield();
        return;
    }
    Values made;
    made.reserve(m_types.size());
    const double* listed = listedValues();
    for (int index = 0; index < m_types.size(); ++index)
        made.insert(m_types[index], listed[index]);
    m_values = std::move(made);
    m_hashState.store(HashState::Made, std::memory_order_release);
}

QSet<MeasuredQuantity::Type> MeasuredQuantitiesItem::containedTypes() const
{
    QSet<MeasuredQuantity::Type> types;
    if (!m_types.isEmpty()) {
        types.reserve(m_types.size());
        for (const MeasuredQuantity::Type type : m_types)
            types.insert(type);
        return types;
    }
    types.reserve(m_values.size());
    for (auto it = m_values.keyBegin(); it != m_values.keyEnd(); ++it)
        types.insert(*it);
    return types;
}

double MeasuredQuantitiesItem::value(MeasuredQuantity::Type type) const
{
    if (m_types.isEmpty())
        return m_values.value(type, std::numeric_limits<double>::quiet_NaN());
    const int index = m_types.indexOf(type);
    return index < 0 ? std::numeric_limits<double>::quiet_NaN() : listedValues()[index];
}

StopStagingItem::StopStagingItem() = default;
StopStagingItem::~StopStagingItem() = default;

} // namespace quorvel::staging
