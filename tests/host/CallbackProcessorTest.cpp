/*
 * Drives a CallbackProcessor through a scheduler made anew for each test: sources inject items,
 * and the tests check what the processor's function receives or throws. The processor is a local
 * object that the scheduler learns of by addProcessor, so a test that adds one does so before
 * injecting and removes it before the test ends.
 */
#include <quorvel/staging/CallbackProcessor.h>
#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/Scheduler.h>
#include <quorvel/staging/StopStagingItem.h>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace quorvel::staging;
using testing::ElementsAre;
using testing::Pair;

namespace {

using Sources = std::vector<boost::shared_ptr<const StagingSource>>;

class CallbackProcessorTest : public testing::Test {
protected:
    boost::shared_ptr<GenericSource> makeSource(const QString& description) const
    {
        return boost::make_shared<GenericSource>(m_scheduler, QList{stagingItemId<MeasuredQuantitiesItem>()},
                                                 description);
    }
    static boost::shared_ptr<StagingItem> itemAt(unsigned long long ticks)
    {
        return MeasuredQuantitiesItem::create(Timestamp::fromInteger(ticks), DistancesToNextItem());
    }

    boost::shared_ptr<Scheduler> m_scheduler = boost::make_shared<Scheduler>();
};

TEST_F(CallbackProcessorTest, HandsEveryItemOfItsSourcesOverInOrderStopItemsIncluded)
{
    const auto first = makeSource("first");
    const auto second = makeSource("second");
    const auto other = makeSource("other");
    // Items are compared by address, so a, b and stop stay held until the comparison.
    std::vector<StagingItem*> received;
    CallbackProcessor processor(Sources{first, second},
                                [&](const ExclusiveItemRef<StagingItem>& item) { received.push_back(item.get()); });
    m_scheduler->addProcessor(processor);

    const auto a = itemAt(1);
    const auto b = itemAt(2);
    const auto stop = StopStagingItem::create();
    first->inject(a);
    // Tick 3 goes through a source the processor was not given, so it must be missing from the
    // three expected items.
    other->inject(itemAt(3));
    second->inject(b);
    first->inject(stop);
    m_scheduler->removeProcessor(processor);

    EXPECT_THAT(received, ElementsAre(a.get(), b.get(), stop.get()));
}

TEST_F(CallbackProcessorTest, ListsItsSourcesInTheirOrderWithoutPriorityOrLatency)
{
    const auto first = makeSource("first");
    const auto second = makeSource("second");
    // The second source is given twice and must be listed twice: duplicates are neither merged nor
    // moved.
    const CallbackProcessor processor(Sources{second, first, second}, [](const auto&) {});

    const SourceDescriptor none(0, Timespan::fromInteger(0));
    EXPECT_THAT(processor.usingSources(), ElementsAre(Pair(second, none), Pair(first, none), Pair(second, none)));
    EXPECT_EQ(processor.name(), "staging::CallbackProcessor");
}

TEST_F(CallbackProcessorTest, RefusesAnEmptyFunctionAndPassesOnWhatTheFunctionThrows)
{
    const auto source = makeSource("source");
    // The constructor itself throws, so no processor without a function can reach the scheduler.
    EXPECT_THROW(CallbackProcessor(Sources{source}, CallbackProcessor::Callback()), std::invalid_argument);

    CallbackProcessor processor(Sources{source}, [](const auto&) { throw std::runtime_error("refused"); });
    m_scheduler->addProcessor(processor);
    // The function runs within inject, so its exception reaches the injecting caller; the
    // processor is still removed afterwards.
    EXPECT_THROW(source->inject(itemAt(1)), std::runtime_error);
    m_scheduler->removeProcessor(processor);
}

} // namespace
