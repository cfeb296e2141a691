/*
 * Checks which processors get an item injected into a source, in what order, and what happens when
 * a processor injects during its own delivery. Each test lists sources for some RecordingProcessor
 * objects, adds these to one scheduler, injects items and compares what each processor kept. Items
 * are compared as pointers, so the very object injected must arrive. Delivery takes place inside
 * inject, which is why the results can be read right after the call.
 */
#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/Scheduler.h>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace quorvel::staging;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Item = boost::shared_ptr<StagingItem>;

// Keeps what it is handed and runs `onItem` for each item, inside the delivery.
class RecordingProcessor : public ProcessorInterface {
public:
    explicit RecordingProcessor(UsingSources sources) : m_sources(std::move(sources)) {}

    QString name() const override { return QStringLiteral("RecordingProcessor"); }
    UsingSources usingSources() const override { return m_sources; }
    void processItem(const ExclusiveItemRef<StagingItem>& item) override
    {
        ++m_depth;
        // A call made while another is still running on this processor sees a depth of 2, and the
        // maximum keeps that after both have returned.
        m_deepestDelivery = std::max(m_deepestDelivery, m_depth);
        // Kept before onItem runs, so an item that the callback causes to be delivered comes later
        // in m_items than the one that led to it.
        m_items.push_back(item.sharedPointer());
        if (onItem)
            onItem(item.sharedPointer());
        --m_depth;
    }

    const std::vector<Item>& items() const { return m_items; }
    int deepestDelivery() const { return m_deepestDelivery; }

    // Empty unless a test sets it. It may inject further items, which is how the tests cause a
    // delivery within a delivery.
    std::function<void(const Item&)> onItem;

private:
    UsingSources m_sources;
    std::vector<Item> m_items;
    int m_depth = 0;
    int m_deepestDelivery = 0;
};

class SchedulerTest : public testing::Test {
protected:
    boost::shared_ptr<GenericSource> makeSource(const QString& description) const
    {
        return boost::make_shared<GenericSource>(m_scheduler, QList{stagingItemId<MeasuredQuantitiesItem>()},
                                                 description);
    }
    // Keeps the order and any repetition of the sources, which the tests on listing order and on a
    // source listed twice depend on.
    static UsingSources listing(std::initializer_list<boost::shared_ptr<GenericSource>> sources)
    {
        UsingSources result;
        for (const auto& source : sources)
            result.emplace_back(source, SourceDescriptor(0, Timespan()));
        return result;
    }
    static Item item(unsigned long long ticks)
    {
        return MeasuredQuantitiesItem::create(Timestamp::fromInteger(ticks), DistancesToNextItem());
    }

    // Must stay declared before the sources: members are initialised in this order, and makeSource
    // hands m_scheduler to m_a and m_b.
    const boost::shared_ptr<Scheduler> m_scheduler = boost::make_shared<Scheduler>();
    const boost::shared_ptr<GenericSource> m_a = makeSource("A");
    const boost::shared_ptr<GenericSource> m_b = makeSource("B");
};

TEST_F(SchedulerTest, HandsEachItemToTheProcessorsOfItsSourceInInjectionOrder)
{
    RecordingProcessor onA(listing({m_a}));
    RecordingProcessor onB(listing({m_b}));
    // Lists m_b before m_a although a1 is injected first, so the expected a1, b1, a2 can only come
    // from the order of injection.
    RecordingProcessor onBoth(listing({m_b, m_a}));
    RecordingProcessor onNone(listing({}));
    for (auto* processor : {&onA, &onB, &onBoth, &onNone})
        m_scheduler->addProcessor(*processor);

    const Item a1 = item(1), b1 = item(2), a2 = item(3);
    for (const auto& [source, injected] : {std::pair{m_a, a1}, {m_b, b1}, {m_a, a2}})
        source->inject(injected);

    EXPECT_THAT(onA.items(), ElementsAre(a1, a2));
    EXPECT_THAT(onB.items(), ElementsAre(b1));
    EXPECT_THAT(onBoth.items(), ElementsAre(a1, b1, a2));
    EXPECT_THAT(onNone.items(), IsEmpty());
}

TEST_F(SchedulerTest, ItemsInjectedDuringDeliveryComeAfterItWithoutReentry)
{
    // The relay injects into its own output for every input item, as a decimator does.
    const auto output = makeSource("output");
    RecordingProcessor relay(listing({m_a, output}));
    RecordingProcessor downstream(listing({m_a, output}));
    const Item a1 = item(1), derived = item(2);
    relay.onItem = [&](const Item& received) {
        // The relay also listens to its output. Without this condition it would answer derived
        // with another injection of derived, and so on without end.
        if (received == a1)
            output->inject(derived);
    };
    m_scheduler->addProcessor(relay);
    m_scheduler->addProcessor(downstream);

    m_a->inject(a1);

    EXPECT_THAT(relay.items(), ElementsAre(a1, derived));
    // The downstream processor was added after the relay and has not had a1 when derived is
    // injected, yet it must still see a1 first.
    EXPECT_THAT(downstream.items(), ElementsAre(a1, derived));
    // The relay is busy with a1 when derived is injected, so derived has to wait until that call
    // returns; a nested delivery would give 2.
    EXPECT_EQ(relay.deepestDelivery(), 1);
}

TEST_F(SchedulerTest, AnIdleProcessorGetsAnItemWhileItsProducerIsStillBusy)
{
    // A decimator passing many boundaries in one call: each result must reach the consumer as
    // it is injected, not pile up until the producer returns.
    const auto output = makeSource("output");
    RecordingProcessor producer(listing({m_a}));
    RecordingProcessor consumer(listing({output}));
    std::vector<std::size_t> consumedAtEachInjection;
    producer.onItem = [&](const Item&) {
        for (unsigned long long ticks = 1; ticks <= 3; ++ticks) {
            output->inject(item(ticks));
            // Counted inside the producer's call, directly after each injection: the consumer must
            // hold 1, 2 and 3 items in turn. Were the items held back until the producer returned,
            // the counts would be 0, 0 and 0.
            consumedAtEachInjection.push_back(consumer.items().size());
        }
    };
    m_scheduler->addProcessor(producer);
    m_scheduler->addProcessor(consumer);

    m_a->inject(item(0));

    EXPECT_THAT(consumedAtEachInjection, ElementsAre(1u, 2u, 3u));
}

TEST_F(SchedulerTest, DeliversOnceToAProcessorListingASourceTwiceOrAddedTwice)
{
    // The double listing and the double addProcessor are combined, so up to four deliveries of a1
    // could result where one is expected.
    RecordingProcessor processor(listing({m_a, m_a}));
    m_scheduler->addProcessor(processor);
    m_scheduler->addProcessor(processor);
    const Item a1 = item(1);
    m_a->inject(a1);
    EXPECT_THAT(processor.items(), ElementsAre(a1));
}

TEST_F(SchedulerTest, RemovedProcessorGetsNothingMore)
{
    RecordingProcessor processor(listing({m_a, m_b}));
    m_scheduler->addProcessor(processor);
    const Item a1 = item(1);
    m_a->inject(a1);
    m_scheduler->removeProcessor(processor);
    m_a->inject(item(2));
    // The second source is tried as well, because removal has to end the subscription to every
    // source the processor listed.
    m_b->inject(item(3));
    EXPECT_THAT(processor.items(), ElementsAre(a1));
}

// The scheduler remembers the last source it looked up, which a change of subscriptions must
// not leave stale.
TEST_F(SchedulerTest, ProcessorAddedAfterItsSourceWentUnheardGetsTheLaterItems)
{
    // Nobody listens yet, so this item is lost and not kept for later: the first processor's items
    // begin with a2.
    m_a->inject(item(1));
    RecordingProcessor first(listing({m_a}));
    m_scheduler->addProcessor(first);
    const Item a2 = item(2);
    m_a->inject(a2);
    // Added while m_a is the last source used and already has a listener, the other case in which
    // a remembered lookup could be out of date.
    RecordingProcessor second(listing({m_a}));
    m_scheduler->addProcessor(second);
    const Item a3 = item(3);
    m_a->inject(a3);
    EXPECT_THAT(first.items(), ElementsAre(a2, a3));
    EXPECT_THAT(second.items(), ElementsAre(a3));
}

TEST_F(SchedulerTest, InjectStampsTheItemWithItsSource)
{
    const Item a1 = item(1);
    EXPECT_EQ(a1->source(), nullptr);
    const ExclusiveItemRef<StagingItem> ref = m_a->inject(a1);
    EXPECT_EQ(ref.get(), a1.get());
    // An owning pointer, like every other: it shares the source's count.
    const boost::shared_ptr<const StagingSource> source = a1->source();
    EXPECT_EQ(source, m_a);
    // A pointer made anew from the raw address would have a count of its own and would delete the
    // source a second time once that count reached zero.
    EXPECT_EQ(source.use_count(), m_a.use_count());
}

TEST_F(SchedulerTest, RefusesAnEmptyItemOrScheduler)
{
    EXPECT_THROW(m_a->inject(nullptr), std::invalid_argument);
    EXPECT_THROW(GenericSource(nullptr, {}, "no scheduler"), std::invalid_argument);
}

} // namespace
