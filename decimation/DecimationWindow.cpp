// The decimation window: taking items in, closing periods and emitting their results.
#include <drevane/DecimatingProcessor.h>

#include <quorvel/staging/StopStagingItem.h>

#include <boost/make_shared.hpp>
#include <tbb/scalable_allocator.h>

#include <limits>

namespace quorvel::staging {
namespace {

template <typename Item, typename... Args> boost::shared_ptr<StagingItem> makeItem(const Args&... args)
{
    return boost::allocate_shared<Item>(tbb::scalable_allocator<Item>(), args...);
}

} // namespace

void DecimatingProcessor::processItem(const ExclusiveItemRef<StagingItem>& item)
{
    if (!(item->itemType() == stagingItemId<MeasuredQuantitiesItem>()))
        return;
    m_pendingItems.push_back(item.sharedPointer());

    const Timestamp itemTime = item->itemTime();
    if (!m_windowOpen)
        openWindow(itemTime);
    else if (periodEndsBefore(itemTime))
        closePeriods(itemTime);
}

void DecimatingProcessor::flush()
{
    m_outputSource->inject(makeItem<StopStagingItem>());
}

void DecimatingProcessor::openWindow(const Timestamp& itemTime)
{
    const auto period = static_cast<unsigned long long>(m_decimationPeriod.toInteger());
    const auto offset = static_cast<long long>(itemTime.toInteger() % period);
    m_periodStart = itemTime;
    m_periodStart -= Timespan::fromInteger(offset);
    m_windowOpen = true;
    m_outputSource->inject(
        makeItem<MeasuredQuantitiesItem>(m_periodStart, DistancesToNextItem(m_decimationPeriod, m_decimationPeriod)));
}

// Injects one item per boundary passed. The first carries the period that just ended; a later
// period repeats the result before it unless items of its own are still queued (items that sat
// exactly on a boundary), in which case it carries theirs.
void DecimatingProcessor::closePeriods(const Timestamp& itemTime)
{
    Values values = decimateAndConsume();
    for (;;) {
        m_periodStart += m_decimationPeriod;
        injectItem(values);
        if (!periodEndsBefore(itemTime))
            return;
        discardItemsBeforePeriod();
        if (holdsItemsOfPeriod())
            values = decimateAndConsume();
    }
}

// The end of the current period lies before `time`. A period that reaches past the last
// timestamp never ends, so its end is never computed with wrap-around.
bool DecimatingProcessor::periodEndsBefore(const Timestamp& time) const
{
    const auto period = static_cast<unsigned long long>(m_decimationPeriod.toInteger());
    if (m_periodStart.toInteger() > Timestamp::max().toInteger() - period)
        return false;
    return m_periodStart + m_decimationPeriod < time;
}

void DecimatingProcessor::discardItemsBeforePeriod()
{
    while (!m_pendingItems.empty() && m_pendingItems.front()->itemTime() < m_periodStart)
        m_pendingItems.pop_front();
}

bool DecimatingProcessor::holdsItemsOfPeriod() const
{
    return !m_pendingItems.empty() && m_pendingItems.front()->itemTime() < m_periodStart + m_decimationPeriod;
}

DecimatingProcessor::Values DecimatingProcessor::decimateAndConsume()
{
    discardItemsBeforePeriod();

    const Timestamp periodEnd = m_periodStart + m_decimationPeriod;
    QHash<MeasuredQuantity::Type, std::vector<double>> valueLists;
    while (!m_pendingItems.empty() && m_pendingItems.front()->itemTime() < periodEnd) {
        const auto& item = static_cast<const MeasuredQuantitiesItem&>(*m_pendingItems.front());
        const Values& values = item.values();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!qIsNaN(it.value()))
                valueLists[it.key()].push_back(it.value());
        }
        m_pendingItems.pop_front();
    }

    Values result;
    for (auto it = valueLists.begin(); it != valueLists.end(); ++it) {
        const double reduced = m_decimationFunction(it.value());
        if (!qIsNaN(reduced))
            result.insert(it.key(), reduced);
    }
    return result;
}

void DecimatingProcessor::injectItem(const Values& values)
{
    const DistancesToNextItem distances(m_decimationPeriod, m_decimationPeriod);
    if (values.isEmpty())
        m_outputSource->inject(makeItem<MeasuredQuantitiesItem>(m_periodStart, distances));
    else
        m_outputSource->inject(makeItem<MeasuredQuantitiesItem>(m_periodStart, distances, values));
}

} // namespace quorvel::staging
