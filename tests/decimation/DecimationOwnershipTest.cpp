// What the decimating processor keeps hold of: the items of the open period and its two sources,
// nothing it has consumed, dropped or injected, and no connection once it is gone.
#include "DecimatorHarness.h"

#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <vector>

namespace drevane_test {
namespace {

using Watched = boost::weak_ptr<StagingItem>;

Watched feedWatched(DecimatorHarness& h, unsigned long long ticks)
{
    auto item =
        MeasuredQuantitiesItem::create(Timestamp::fromInteger(ticks), DistancesToNextItem(), values({{"a", 1}}));
    const Watched watched = item;
    h.hand(std::move(item));
    return watched;
}

struct ReleaseCase {
    const char* name;
    // With a period of 10 and an item pending at 103, the step that should let go of it.
    std::function<void(DecimatorHarness&)> step;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }
};

class PendingItemRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P(PendingItemRelease, LetsGoOfTheItem)
{
    DecimatorHarness h;
    h.setPeriod(10);
    const Watched pending = feedWatched(h, 103);
    ASSERT_FALSE(pending.expired());
    GetParam().step(h);
    EXPECT_TRUE(pending.expired());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PendingItemRelease,
    testing::Values(
        ReleaseCase{"ConsumedByAClosing", [](DecimatorHarness& h) { h.feed(111); }},
        ReleaseCase{"DiscardedLateAtAClosing",
                    [](DecimatorHarness& h) {
                        h.pylar.setTimeSource(nullptr); // ends the window, keeps the item
                        h.feed(125);
                        h.feed(131);
                    }},
        ReleaseCase{"DroppedByAPolicy",
                    [](DecimatorHarness& h) { h.processor->setDecimationPolicy(DecimatingProcessor::Max); }},
        ReleaseCase{"DroppedByAPeriod", [](DecimatorHarness& h) { h.setPeriod(20); }},
        ReleaseCase{"DroppedByATimeJump", [](DecimatorHarness& h) { Q_EMIT h.timeSource.discontinuousTimeChange(); }},
        ReleaseCase{"WithTheProcessor", [](DecimatorHarness& h) { h.processor.reset(); }}),
    [](const testing::TestParamInfo<ReleaseCase>& param) { return param.param.name; });

TEST(DecimationOwnershipTest, KeepsThePendingItemsThroughWhatLeavesThemPending)
{
    DecimatorHarness h;
    h.setPeriod(10);
    const Watched first = feedWatched(h, 103);
    const Watched onTheBoundary = feedWatched(h, 110);
    h.processor->flush();
    h.processor->resetProcessor();
    h.pylar.setTimeSource(nullptr);
    EXPECT_FALSE(first.expired());
    EXPECT_FALSE(onTheBoundary.expired());
}

TEST(DecimationOwnershipTest, HoldsNoItemOfAnotherType)
{
    DecimatorHarness h;
    auto stop = StopStagingItem::create();
    auto unrelated = UnrelatedItem::create(Timestamp::fromInteger(5));
    const Watched watchedStop = stop;
    const Watched watchedUnrelated = unrelated;
    h.hand(std::move(stop));
    h.hand(std::move(unrelated));
    EXPECT_TRUE(watchedStop.expired());
    EXPECT_TRUE(watchedUnrelated.expired());
}

// The recorder is the only holder of what the processor injects, valueless first items and
// stop items included.
TEST(DecimationOwnershipTest, KeepsNoInjectedItem)
{
    DecimatorHarness h;
    h.setPeriod(10);
    h.feed(103, values({{"a", 1}}));
    h.feed(135, values({{"a", 2}}));
    h.processor->flush();
    std::vector<Watched> injected;
    for (const auto& item : h.recorder->takeItems())
        injected.push_back(item);
    ASSERT_EQ(injected.size(), 5u);
    for (const Watched& item : injected)
        EXPECT_TRUE(item.expired());
}

// A time source and a Pylar object that can tell how many connections reach their signals.
class CountedTimeSource : public ITimeSource {
public:
    int listeners() const
    {
        return receivers(SIGNAL(nonMonotonicTimeChange())) + receivers(SIGNAL(discontinuousTimeChange()));
    }
};

class CountedPylar : public Pylar {
public:
    int listeners() const { return receivers(SIGNAL(timeSourceChanged())); }
};

TEST(DecimationOwnershipTest, ADestroyedProcessorLeavesItsOutputSourceAndNoConnection)
{
    CountedTimeSource timeSource;
    CountedTimeSource replacement;
    CountedPylar pylar;
    pylar.setTimeSource(&timeSource);
    auto scheduler = boost::make_shared<Scheduler>();
    auto input = boost::make_shared<GenericSource>(scheduler, QList<StagingItemId>{}, QStringLiteral("sensor"));
    const boost::weak_ptr<GenericSource> watchedInput = input;
    auto processor = ProcessorFactory::create<DecimatingProcessor>(pylar, input);
    input.reset();
    ASSERT_EQ(timeSource.listeners(), 2);
    ASSERT_EQ(pylar.listeners(), 1);

    const auto output = processor->outputSource();
    processor.reset();
    EXPECT_TRUE(watchedInput.expired());
    EXPECT_EQ(timeSource.listeners(), 0);
    EXPECT_EQ(pylar.listeners(), 0);
    EXPECT_EQ(output->description(), QStringLiteral("decimator output source for sensor"));
    EXPECT_EQ(output->itemTypes(), QList<StagingItemId>{stagingItemId<MeasuredQuantitiesItem>()});
    EXPECT_EQ(output->scheduler(), scheduler);

    // Nothing may run for the processor any more; under AddressSanitizer this would show.
    Q_EMIT timeSource.nonMonotonicTimeChange();
    Q_EMIT timeSource.discontinuousTimeChange();
    pylar.setTimeSource(&replacement);
    EXPECT_EQ(replacement.listeners(), 0);
}

} // namespace
} // namespace drevane_test
