// The decimation window: taking items in, closing periods and emitting their results.
#include <drevane/DecimatingProcessor.h>

#include <quorvel/staging/StopStagingItem.h>

#include <boost/make_shared.hpp>
#include <tbb/scalable_allocator.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quorvel::staging {
namespace {

template <typename Item, typename... Args> boost::shared_ptr<StagingItem> makeItem(const Args&... args)
{
    return boost::allocate_shared<Item>(tbb::scalable_allocator<Item>(), args...);
}

// A thread's closings run one after another, so its decimators lend each other the room of long
// value lists: a thread keeps what its largest closing takes, not that again for every decimator
// it runs (each policy of a pipeline is one). Short lists stay with their decimator, whose
// closings then cost no lending.
thread_local std::vector<std::vector<double>> t_spareValueLists;
constexpr std::size_t valuesKeptByDecimator = 256;

std::vector<double> spareValueList()
{
    if (t_spareValueLists.empty())
        return {};
    std::vector<double> list = std::move(t_spareValueLists.back());
    t_spareValueLists.pop_back();
    return list;
}

void lendValueList(std::vector<double>& list)
{
    if (list.capacity() <= valuesKeptByDecimator)
        return;
    list.clear();
    t_spareValueLists.push_back(std::exchange(list, {}));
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

    for (ValueList& list : m_valueLists) {
        if (list.values.capacity() == 0)
            list.values = spareValueList();
        else
            list.values.clear();
    }
    const Timestamp periodEnd = m_periodStart + m_decimationPeriod;
    while (!m_pendingItems.empty() && m_pendingItems.front()->itemTime() < periodEnd) {
        const Values& values = static_cast<const MeasuredQuantitiesItem&>(*m_pendingItems.front()).values();
        if (!collectListedQuantities(values))
            collectByWalking(values);
        m_pendingItems.pop_front();
    }
    return reduceValueLists();
}

// An item that the lookups cannot take is walked through. The items of one source mostly carry
// the same quantities in the same hash order, so the list after the one used last is nearly
// always the right one.
void DecimatingProcessor::collectByWalking(const Values& values)
{
    std::size_t next = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (std::isnan(it.value()))
            continue;
        if (next < m_valueLists.size() && m_valueLists[next].type == it.key())
            m_valueLists[next++].values.push_back(it.value());
        else
            findValueList(it.key(), next).push_back(it.value());
    }
}

// An item that carries just the quantities that have lists, as nearly every one does, is read
// by looking each of them up. Unlike the steps of a walk through the hash, the lookups do not
// wait for one another, so their cache misses overlap. Any other item is left to the walk.
bool DecimatingProcessor::collectListedQuantities(const Values& values)
{
    if (static_cast<std::size_t>(values.size()) != m_valueLists.size())
        return false;
    for (auto list = m_valueLists.begin(); list != m_valueLists.end(); ++list) {
        const auto found = values.constFind(list->type);
        if (found == values.cend()) {
            // Take back what this item gave the lists before, for the walk to give it again.
            for (auto taken = m_valueLists.begin(); taken != list; ++taken)
                if (!std::isnan(values.value(taken->type)))
                    taken->values.pop_back();
            return false;
        }
        if (!std::isnan(found.value()))
            list->values.push_back(found.value());
    }
    return true;
}

// Searches from `next` on, wrapping around, and adds a list for a quantity not seen yet.
std::vector<double>& DecimatingProcessor::findValueList(MeasuredQuantity::Type type, std::size_t& next)
{
    const std::size_t count = m_valueLists.size();
    std::size_t slot = next < count ? next : 0;
    for (std::size_t searched = 0; searched < count; ++searched) {
        if (m_valueLists[slot].type == type) {
            next = slot + 1;
            return m_valueLists[slot].values;
        }
        if (++slot == count)
            slot = 0;
    }
    m_valueLists.push_back({type, spareValueList()});
    next = count + 1;
    return m_valueLists.back().values;
}

// A quantity without values in this period gets no result, and its list is dropped so that
// the lists follow the quantities that are still coming in.
DecimatingProcessor::Values DecimatingProcessor::reduceValueLists()
{
    m_valueLists.erase(std::remove_if(m_valueLists.begin(), m_valueLists.end(),
                                      [](ValueList& list) {
                                          if (!list.values.empty())
                                              return false;
                                          lendValueList(list.values);
                                          return true;
                                      }),
                       m_valueLists.end());
    Values result;
    result.reserve(static_cast<int>(m_valueLists.size()));
    for (ValueList& list : m_valueLists) {
        const double reduced = m_decimationFunction(list.values);
        if (!std::isnan(reduced))
            result.insert(list.type, reduced);
        lendValueList(list.values);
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
