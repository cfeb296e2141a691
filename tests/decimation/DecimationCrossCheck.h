// Drives decimating processors and a DecimationModel for each with the same operations and tells
// where they part: every item that comes out (and that nothing keeps it once the recorder lets
// go), the configuration, which input items the processors still hold, and each model's ledger
// of accepted values. The processors, one to three, share one input source, one period and one
// time source, each with a policy of its own, as a host attaches several reductions to one
// signal. What to do next is asked of a source of choices, so that the randomized test and the
// fuzzer take the same operations.
//
// Choices offers `template <typename Integer> Integer pick(Integer low, Integer high)` (both
// bounds included) and `double real(double low, double high)`.
#pragma once

#include "DecimationModel.h"
#include "DecimatorHarness.h"

#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace drevane_test {

template <typename Choices> class DecimationCrossCheck {
public:
    // Chooses the processors and their policies, none twice.
    explicit DecimationCrossCheck(Choices& choices) : m_choices(choices)
    {
        std::vector<int> policies{0, 1, 2, 3, 4, 5, 6, 7, 8};
        const std::size_t count = pick<std::size_t>(1, 3);
        for (std::size_t index = 0; index < count; ++index) {
            std::swap(policies[index], policies[pick<std::size_t>(index, policies.size() - 1)]);
            DecimatingProcessor* processor = m_harness.processor.get();
            RecordingProcessor* recorder = m_harness.recorder.get();
            if (index != 0) {
                m_moreDecimators.push_back(m_harness.addDecimator());
                processor = m_moreDecimators.back().processor.get();
                recorder = m_moreDecimators.back().recorder.get();
            }
            m_lanes.push_back({processor, recorder, DecimationModel()});
            setPolicy(m_lanes.back(), policies[index]);
        }
    }

    // Takes one operation on both and describes it.
    std::string step()
    {
        using Step = void (DecimationCrossCheck::*)(std::ostringstream&);
        static const std::pair<int, Step> weightedSteps[] = {
            {80, &DecimationCrossCheck::feedItem},
            {2, &DecimationCrossCheck::feedOtherItem},
            {3, &DecimationCrossCheck::flush},
            {4, &DecimationCrossCheck::setPolicy},
            {3, &DecimationCrossCheck::setPeriod},
            {4, &DecimationCrossCheck::emitTimeJump},
            {2, &DecimationCrossCheck::replaceTimeSource},
            {1, &DecimationCrossCheck::destroyOtherTimeSource},
            {1, &DecimationCrossCheck::jumpToAnotherRegion},
        };
        std::ostringstream operation;
        int dice = pick(0, 99);
        for (const auto& [weight, step] : weightedSteps) {
            if (dice < weight) {
                (this->*step)(operation);
                break;
            }
            dice -= weight;
        }
        return operation.str();
    }

    // What differs since the last call; empty when the processor agrees with the model.
    std::string mismatch()
    {
        std::ostringstream found;
        found << m_stepMismatch.str();
        m_stepMismatch.str({});
        compareOutput(found);
        compareConfiguration(found);
        compareHeldItems(found);
        checkLedger(found);
        return found.str();
    }

private:
    static constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

    struct Lane {
        DecimatingProcessor* processor;
        RecordingProcessor* recorder;
        DecimationModel model;
    };

    void feedItem(std::ostringstream& operation)
    {
        const std::uint64_t time = nextItemTime();
        Values itemValues;
        DecimationModel::Values modelValues;
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            if (pick(0, 1) == 0) {
                const double value = randomValue();
                itemValues.insert(quantity(name), value);
                modelValues[quantity(name).id()] = value;
            }
        }
        operation << "item at " << time << " with " << modelValues.size() << " values";
        auto item = MeasuredQuantitiesItem::create(Timestamp::fromInteger(time), DistancesToNextItem(), itemValues);
        m_fedItems.emplace(m_lanes.front().model.processItem(time, modelValues), item);
        for (std::size_t index = 1; index < m_lanes.size(); ++index)
            static_cast<void>(m_lanes[index].model.processItem(time, modelValues));
        handToAll(std::move(item));
    }

    // In the order the scheduler would deliver it: to each processor on the source in turn.
    void handToAll(boost::shared_ptr<StagingItem> item)
    {
        for (const Lane& lane : m_lanes)
            lane.processor->processItem(ExclusiveItemRef<StagingItem>(item));
    }

    // Other items come at the times measured ones do, but close and open nothing.
    void feedOtherItem(std::ostringstream& operation)
    {
        boost::shared_ptr<StagingItem> item;
        if (pick(0, 1) == 0) {
            operation << "stop item";
            item = StopStagingItem::create();
        } else {
            const std::uint64_t time = nextItemTime();
            operation << "unrelated item at " << time;
            item = UnrelatedItem::create(Timestamp::fromInteger(time));
        }
        m_ignoredItems.push_back(item);
        handToAll(std::move(item));
    }

    // Mostly near the cursor, so that the periods fill; never so far from an open window that a
    // closing would have to pass an endless row of boundaries.
    std::uint64_t nextItemTime()
    {
        const DecimationModel& model = m_lanes.front().model; // all share the period and the window
        const auto period = static_cast<std::uint64_t>(model.decimationPeriod());
        std::uint64_t time = m_cursor;
        switch (pick(0, 6)) {
        case 0: // the next boundary exactly
            time = saturatingAdd(m_cursor - m_cursor % period, period);
            break;
        case 1: // a pause over several periods
            time = saturatingAdd(m_cursor, saturatingAdd(periods(pick<std::uint64_t>(1, 12)), below(period)));
            break;
        case 2: // late: the cursor stays
            time = m_cursor - std::min(m_cursor, below(saturatingAdd(periods(2), 1)));
            break;
        case 3: // late by any amount, unless it would open a window far behind the cursor
            if (model.windowOpen())
                time = pick<std::uint64_t>(0, m_cursor);
            break;
        case 4:
            break;
        default:
            time = saturatingAdd(m_cursor, below(period));
            break;
        }
        m_cursor = std::max(m_cursor, time);
        return time;
    }

    void flush(std::ostringstream& operation)
    {
        operation << "flush";
        for (Lane& lane : m_lanes) {
            lane.processor->flush();
            lane.model.flush();
        }
    }

    double randomValue()
    {
        static const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          -0.0,
                                          0.0,
                                          1e308,
                                          -1e308,
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::max()};
        const int kind = pick(0, 9);
        if (kind < 4)
            return pick(-4, 4);
        if (kind < 6)
            return m_choices.real(-1e3, 1e3);
        if (kind < 7) { // any bit pattern: NaNs with payloads and signs, subnormals
            const std::uint64_t bits = pick<std::uint64_t>(0, top);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return choose(specials);
    }

    // Of one of the processors.
    void setPolicy(std::ostringstream& operation)
    {
        static const int policies[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, std::numeric_limits<int>::min()};
        const std::size_t index = pick<std::size_t>(0, m_lanes.size() - 1);
        const int policy = choose(policies);
        operation << "policy " << policy << " of processor " << index;
        setPolicy(m_lanes[index], policy);
    }

    static void setPolicy(Lane& lane, int policy)
    {
        lane.processor->setDecimationPolicy(static_cast<DecimatingProcessor::DecimationPolicy>(policy));
        lane.model.setDecimationPolicy(policy);
    }

    void setPeriod(std::ostringstream& operation)
    {
        static const long long periods[] = {1,
                                            2,
                                            3,
                                            7,
                                            10,
                                            64,
                                            1000,
                                            1000 * Timespan::lsbsPerMillisecond(),
                                            std::numeric_limits<long long>::max(),
                                            0,
                                            -1,
                                            -7,
                                            std::numeric_limits<long long>::min()};
        const long long period = choose(periods);
        operation << "period " << period;
        for (std::size_t index = 0; index < m_lanes.size(); ++index) {
            Lane& lane = m_lanes[index];
            const bool modelRefused = refuses([&] { lane.model.setDecimationPeriod(period); });
            const bool processorRefused =
                refuses([&] { lane.processor->setDecimationPeriod(Timespan::fromInteger(period)); });
            if (modelRefused != processorRefused)
                m_stepMismatch << "period " << period << (processorRefused ? " refused" : " accepted")
                               << " by processor " << index << '\n';
        }
    }

    template <typename Call> static bool refuses(Call call)
    {
        try {
            call();
        } catch (const std::invalid_argument&) {
            return true;
        }
        return false;
    }

    void emitTimeJump(std::ostringstream& operation)
    {
        ITimeSource* source = pick(0, 1) == 0 ? &m_harness.timeSource : m_otherTimeSource.get();
        const bool current = m_harness.pylar.timeSource() == source;
        operation << (current ? "time jump" : "time jump of a time source not current");
        if (pick(0, 1) == 0)
            Q_EMIT source->nonMonotonicTimeChange();
        else
            Q_EMIT source->discontinuousTimeChange();
        if (current)
            for (Lane& lane : m_lanes)
                lane.model.timeJump();
    }

    void replaceTimeSource(std::ostringstream& operation)
    {
        ITimeSource* const choices[] = {&m_harness.timeSource, m_otherTimeSource.get(), nullptr};
        ITimeSource* source = choose(choices);
        operation << "time source " << source;
        m_harness.pylar.setTimeSource(source);
        for (Lane& lane : m_lanes)
            lane.model.timeSourceReplaced();
    }

    // The processor only loses its connections: no signal tells it, so its window goes on.
    void destroyOtherTimeSource(std::ostringstream& operation)
    {
        operation << "other time source destroyed";
        m_otherTimeSource = std::make_unique<ITimeSource>();
    }

    // Replacing the time source first ends the window, so that the next item opens a new one
    // anywhere without passing the boundaries in between.
    void jumpToAnotherRegion(std::ostringstream& operation)
    {
        replaceTimeSource(operation);
        switch (pick(0, 4)) {
        case 0:
            m_cursor = 0;
            break;
        case 1:
            m_cursor = below(1ULL << 40);
            break;
        case 2:
            m_cursor = pick<std::uint64_t>(0, top);
            break;
        default:
            m_cursor = top - below(saturatingAdd(periods(4), 1));
            break;
        }
        operation << ", cursor now " << m_cursor;
    }

    void compareOutput(std::ostringstream& found)
    {
        for (std::size_t index = 0; index < m_lanes.size(); ++index)
            compareOutput(m_lanes[index], "processor " + std::to_string(index) + ": ", found);
    }

    // The recorder is the only holder of what came out: once it lets go, the items are gone.
    static void compareOutput(Lane& lane, const std::string& which, std::ostringstream& found)
    {
        auto items = lane.recorder->takeItems();
        const auto expected = lane.model.takeOutput();
        if (items.size() != expected.size())
            found << which << items.size() << " items out, the model has " << expected.size() << '\n';
        for (std::size_t i = 0; i < std::min(items.size(), expected.size()); ++i) {
            const std::string difference = compareItem(*items[i], expected[i]);
            if (!difference.empty())
                found << which << "output item " << i << " (" << describe(*items[i]) << "): " << difference << '\n';
        }
        const std::vector<boost::weak_ptr<StagingItem>> released(items.begin(), items.end());
        items.clear();
        if (std::any_of(released.begin(), released.end(), [](const auto& item) { return !item.expired(); }))
            found << which << "an output item is still held after the recorder let go of it\n";
    }

    static std::string compareItem(const StagingItem& item, const DecimationModel::Output& expected)
    {
        if (expected.stop)
            return item.itemType() == stagingItemId<StopStagingItem>() ? "" : "a stop item expected";
        if (!(item.itemType() == stagingItemId<MeasuredQuantitiesItem>()))
            return "a measured-quantities item expected";
        std::ostringstream difference;
        if (item.itemTime().toInteger() != expected.time)
            difference << "time " << expected.time << " expected; ";
        const auto period = Timespan::fromInteger(expected.distance);
        if (!(item.distancesToNextItem() == DistancesToNextItem(period, period)))
            difference << "distances of " << expected.distance << " expected; ";

        const Values& actual = static_cast<const MeasuredQuantitiesItem&>(item).values();
        if (static_cast<std::size_t>(actual.size()) != expected.values.size())
            difference << expected.values.size() << " values expected; ";
        for (const auto& [id, value] : expected.values) {
            const auto it = actual.constFind(MeasuredQuantity::Type(id));
            if (it == actual.constEnd())
                difference << "quantity " << id << " missing; ";
            else if (!sameValue(*it, value, expected.reduction))
                difference << "quantity " << id << " is " << *it << ", expected " << value << "; ";
        }
        return difference.str();
    }

    // Bit for bit, except that a median of mixed zeros may carry either sign: which zero the
    // selection picks is not fixed.
    static bool sameValue(double actual, double expected, DecimationModel::Reduction reduction)
    {
        if (reduction == DecimationModel::Reduction::Median && expected == 0.0 && actual == 0.0)
            return true;
        return std::memcmp(&actual, &expected, sizeof actual) == 0;
    }

    void compareConfiguration(std::ostringstream& found) const
    {
        for (std::size_t index = 0; index < m_lanes.size(); ++index) {
            const Lane& lane = m_lanes[index];
            if (lane.processor->decimationPeriod().toInteger() != lane.model.decimationPeriod())
                found << "processor " << index << ": period " << lane.processor->decimationPeriod().toInteger()
                      << ", expected " << lane.model.decimationPeriod() << '\n';
            if (static_cast<int>(lane.processor->decimationPolicy()) != lane.model.decimationPolicy())
                found << "processor " << index << ": policy " << lane.processor->decimationPolicy() << ", expected "
                      << lane.model.decimationPolicy() << '\n';
        }
    }

    // The processors together hold exactly the items some model has pending, and nothing else
    // they were handed: what all of them consumed, discarded or dropped is gone.
    void compareHeldItems(std::ostringstream& found)
    {
        std::set<std::uint64_t> pendingSomewhere;
        for (const Lane& lane : m_lanes) {
            const std::vector<std::uint64_t> pending = lane.model.pendingItems();
            pendingSomewhere.insert(pending.begin(), pending.end());
        }
        const std::vector<std::uint64_t> pending(pendingSomewhere.begin(), pendingSomewhere.end());
        std::vector<std::uint64_t> held;
        for (auto it = m_fedItems.begin(); it != m_fedItems.end();) {
            if (it->second.expired()) {
                it = m_fedItems.erase(it);
            } else {
                held.push_back(it->first);
                ++it;
            }
        }
        if (held != pending)
            found << "the processors hold " << held.size() << " input items, the models have " << pending.size()
                  << " pending\n";
        for (const auto& item : m_ignoredItems)
            if (!item.expired())
                found << "the processor holds an item of another type\n";
        m_ignoredItems.clear();
    }

    void checkLedger(std::ostringstream& found) const
    {
        for (std::size_t index = 0; index < m_lanes.size(); ++index) {
            const DecimationModel& model = m_lanes[index].model;
            const DecimationModel::Ledger& ledger = model.ledger();
            const std::uint64_t accountedFor = ledger.reduced + ledger.discardedLate + ledger.droppedBySetter +
                                               ledger.droppedByTimeJump + model.pendingValueCount();
            if (accountedFor != ledger.accepted)
                found << "processor " << index << ": " << ledger.accepted << " values accepted, " << accountedFor
                      << " accounted for\n";
        }
    }

    static std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return a > top - b ? top : a + b; }
    std::uint64_t periods(std::uint64_t count) const
    {
        const auto period = static_cast<std::uint64_t>(m_lanes.front().model.decimationPeriod());
        return period > top / count ? top : count * period;
    }

    template <typename Integer> Integer pick(Integer low, Integer high) { return m_choices.pick(low, high); }
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : pick<std::uint64_t>(0, bound - 1); }
    template <typename T, std::size_t n> T choose(const T (&options)[n])
    {
        return options[pick<std::size_t>(0, n - 1)];
    }

    Choices& m_choices;
    DecimatorHarness m_harness;
    // The processors after the harness's own, gone before it.
    std::vector<DecimatorHarness::Decimator> m_moreDecimators;
    // The harness's processor first.
    std::vector<Lane> m_lanes;
    std::unique_ptr<ITimeSource> m_otherTimeSource = std::make_unique<ITimeSource>();
    std::uint64_t m_cursor = 0;
    std::map<std::uint64_t, boost::weak_ptr<StagingItem>> m_fedItems; // by model identifier
    std::vector<boost::weak_ptr<StagingItem>> m_ignoredItems;
    std::ostringstream m_stepMismatch;
};

} // namespace drevane_test
