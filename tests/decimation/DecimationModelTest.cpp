// Long random streams through the processor and through DecimationModel, comparing every item
// that comes out.
#include "DecimationModel.h"
#include "DecimatorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace drevane_test {
namespace {

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
constexpr long long second = 1000 * Timespan::lsbsPerMillisecond();

std::uint64_t bits(double value)
{
    std::uint64_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > top - b ? top : a + b;
}

class RandomStream {
public:
    explicit RandomStream(std::uint64_t seed) : m_random(seed) {}

    void run(int steps)
    {
        for (int step = 0; step < steps && !testing::Test::HasFatalFailure(); ++step) {
            std::ostringstream operation;
            operation << "step " << step << ": ";
            takeRandomStep(operation);
            SCOPED_TRACE(operation.str());
            compareOutput();
        }
    }

private:
    void takeRandomStep(std::ostringstream& operation)
    {
        using Step = void (RandomStream::*)(std::ostringstream&);
        static const std::pair<int, Step> weightedSteps[] = {
            {80, &RandomStream::feedItem},
            {2, &RandomStream::feedOtherItem},
            {3, &RandomStream::flush},
            {4, &RandomStream::setPolicy},
            {3, &RandomStream::setPeriod},
            {5, &RandomStream::emitTimeJump},
            {2, &RandomStream::replaceTimeSource},
            {1, &RandomStream::jumpToAnotherRegion},
        };
        int dice = pick(0, 99);
        for (const auto& [weight, step] : weightedSteps) {
            if (dice < weight) {
                (this->*step)(operation);
                return;
            }
            dice -= weight;
        }
    }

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
        m_harness.feed(time, itemValues);
        m_model.processItem(time, modelValues);
    }

    // Other items come at the times measured ones do, but close and open nothing.
    void feedOtherItem(std::ostringstream& operation)
    {
        if (pick(0, 1) == 0) {
            operation << "stop item";
            m_harness.feedStop();
        } else {
            const std::uint64_t time = nextItemTime();
            operation << "unrelated item at " << time;
            m_harness.feedUnrelated(time);
        }
    }

    std::uint64_t nextItemTime()
    {
        const auto period = static_cast<std::uint64_t>(m_model.decimationPeriod());
        std::uint64_t time = m_cursor;
        switch (pick(0, 5)) {
        case 0: // the next boundary exactly
            time = saturatingAdd(m_cursor - m_cursor % period, period);
            break;
        case 1: // a pause over several periods
            time = saturatingAdd(m_cursor, static_cast<std::uint64_t>(pick(1, 12)) * period + below(period));
            break;
        case 2: // late: the cursor stays
            time = m_cursor - std::min(m_cursor, below(2 * period + 1));
            break;
        case 3:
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
        m_harness.processor->flush();
        m_model.flush();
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
                                          std::numeric_limits<double>::denorm_min()};
        const int kind = pick(0, 9);
        if (kind < 4)
            return pick(-4, 4);
        if (kind < 7)
            return std::uniform_real_distribution<double>(-1e3, 1e3)(m_random);
        return specials[pick(0, std::size(specials) - 1)];
    }

    void setPolicy(std::ostringstream& operation)
    {
        static const int policies[] = {0, 1, 2, 3, 4, 5, 7, -1};
        const int policy = policies[pick(0, std::size(policies) - 1)];
        operation << "policy " << policy;
        m_harness.processor->setDecimationPolicy(static_cast<DecimatingProcessor::DecimationPolicy>(policy));
        m_model.setDecimationPolicy(policy);
    }

    void setPeriod(std::ostringstream& operation)
    {
        static const long long periods[] = {1,    2,      3, 7,  10, 64,
                                            1000, second, 0, -1, -7, std::numeric_limits<long long>::min()};
        const long long period = periods[pick(0, std::size(periods) - 1)];
        operation << "period " << period;
        bool refused = false;
        try {
            m_model.setDecimationPeriod(period);
        } catch (const std::invalid_argument&) {
            refused = true;
        }
        if (refused)
            EXPECT_THROW(m_harness.setPeriod(period), std::invalid_argument) << period;
        else
            EXPECT_NO_THROW(m_harness.setPeriod(period)) << period;
    }

    void emitTimeJump(std::ostringstream& operation)
    {
        ITimeSource* source = pick(0, 1) == 0 ? &m_harness.timeSource : &m_otherTimeSource;
        const bool current = m_harness.pylar.timeSource() == source;
        operation << (current ? "time jump" : "time jump of a replaced time source");
        if (pick(0, 1) == 0)
            Q_EMIT source->nonMonotonicTimeChange();
        else
            Q_EMIT source->discontinuousTimeChange();
        if (current)
            m_model.timeJump();
    }

    void replaceTimeSource(std::ostringstream& operation)
    {
        ITimeSource* const choices[] = {&m_harness.timeSource, &m_otherTimeSource, nullptr};
        ITimeSource* source = choices[pick(0, 2)];
        operation << "time source " << source;
        m_harness.pylar.setTimeSource(source);
        m_model.timeSourceReplaced();
    }

    // Replacing the time source first ends the window, so that no closing has to pass an endless
    // row of boundaries.
    void jumpToAnotherRegion(std::ostringstream& operation)
    {
        replaceTimeSource(operation);
        const auto period = static_cast<std::uint64_t>(m_model.decimationPeriod());
        switch (pick(0, 3)) {
        case 0:
            m_cursor = 0;
            break;
        case 1:
            m_cursor = below(1ULL << 40);
            break;
        case 2:
            m_cursor = below(top / 2);
            break;
        default:
            m_cursor = top - below(4 * period);
            break;
        }
        operation << ", cursor now " << m_cursor;
    }

    void compareOutput()
    {
        const auto items = m_harness.recorder->takeItems();
        const auto expected = m_model.takeOutput();
        ASSERT_EQ(items.size(), expected.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "output item " << i << ": " << describe(*items[i]));
            compareItem(*items[i], expected[i]);
        }
        ASSERT_EQ(m_harness.processor->decimationPeriod().toInteger(), m_model.decimationPeriod());
        ASSERT_EQ(static_cast<int>(m_harness.processor->decimationPolicy()), m_model.decimationPolicy());
    }

    static void compareItem(const StagingItem& item, const DecimationModel::Output& expected)
    {
        if (expected.stop) {
            ASSERT_EQ(item.itemType(), stagingItemId<StopStagingItem>());
            return;
        }
        ASSERT_EQ(item.itemType(), stagingItemId<MeasuredQuantitiesItem>());
        ASSERT_EQ(item.itemTime().toInteger(), expected.time);
        const auto period = Timespan::fromInteger(expected.distance);
        ASSERT_TRUE(item.distancesToNextItem() == DistancesToNextItem(period, period));

        const Values& actual = static_cast<const MeasuredQuantitiesItem&>(item).values();
        ASSERT_EQ(static_cast<std::size_t>(actual.size()), expected.values.size());
        for (const auto& [id, value] : expected.values) {
            const auto found = actual.constFind(MeasuredQuantity::Type(id));
            ASSERT_NE(found, actual.constEnd()) << "quantity " << id;
            const bool eitherZero = expected.reduction == DecimationModel::Reduction::Median && value == 0.0;
            if (!(eitherZero && *found == 0.0)) {
                ASSERT_EQ(bits(*found), bits(value)) << "quantity " << id << ": " << *found << " for " << value;
            }
        }
    }

    template <typename Integer> Integer pick(Integer low, Integer high)
    {
        return std::uniform_int_distribution<Integer>(low, high)(m_random);
    }
    int pick(int low, std::size_t high) { return pick(low, static_cast<int>(high)); }
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : pick<std::uint64_t>(0, bound - 1); }

    std::mt19937_64 m_random;
    DecimatorHarness m_harness;
    ITimeSource m_otherTimeSource;
    DecimationModel m_model;
    std::uint64_t m_cursor = 0;
};

class DecimationModelTest : public testing::TestWithParam<int> {};

TEST_P(DecimationModelTest, ProcessorInjectsWhatTheModelDoes)
{
    RandomStream stream(static_cast<std::uint64_t>(GetParam()));
    stream.run(5000);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DecimationModelTest, testing::Range(1, 21));

} // namespace
} // namespace drevane_test
