/*
 * Checks a decimating processor by feeding items at chosen ticks and comparing the text of what
 * comes out. The first item opens a window at the period boundary below its time, which gives an
 * item without values there. An item past the next boundary closes the window, and the reduced
 * values come out stamped with that boundary. Each call of output() hands over only what came
 * since the last one, so a repeated "100" means that a new window was opened. Most cases interrupt
 * a half-filled window and read from the next output which values and which window survived.
 */
#include "DecimatorHarness.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <thread>

namespace drevane_test {
namespace {

using testing::ElementsAre;

constexpr long long second = 1000 * Timespan::lsbsPerMillisecond();

TEST(DecimatingProcessorTest, StartsAveragingOverOneSecond)
{
    DecimatorHarness h;
    EXPECT_EQ(h.processor->decimationPolicy(), DecimatingProcessor::Average);
    EXPECT_EQ(h.processor->decimationPeriod(), Timespan::fromMilliseconds(1000));

    h.feed(123 * second / 10, values({{"a", 1}}));
    h.feed(125 * second / 10, values({{"a", 2}}));
    // An item without values still moves time on: 13.1 s is past the boundary at 13 s, so the
    // window closes with (1 + 2) / 2 = 1.5.
    h.feed(131 * second / 10);
    EXPECT_THAT(h.output(), ElementsAre(std::to_string(12 * second), std::to_string(13 * second) + " a=1.5"));
}

TEST(DecimatingProcessorTest, OutputSourceDescribesTheInput)
{
    for (const QString& description : {QStringLiteral("sensor 7"), QString()}) {
        DecimatorHarness h(description);
        const auto output = h.processor->outputSource();
        EXPECT_EQ(output->itemTypes(), QList<StagingItemId>{stagingItemId<MeasuredQuantitiesItem>()});
        EXPECT_EQ(output->scheduler(), h.input->scheduler());
        EXPECT_EQ(output->description(), QStringLiteral("decimator output source for ") + description);
    }
}

TEST(DecimatingProcessorTest, RefusesAnEmptyInputSource)
{
    Pylar pylar;
    EXPECT_THROW(static_cast<void>(
                     ProcessorFactory::create<DecimatingProcessor>(pylar, boost::shared_ptr<const StagingSource>())),
                 std::invalid_argument);
}

// Whoever holds the output source may go on using it after the processor is gone, so its
// description and scheduler must not be read through the processor.
TEST(DecimatingProcessorTest, OutputSourceIsOneObjectThatOutlivesTheProcessor)
{
    DecimatorHarness h;
    const auto output = h.processor->outputSource();
    EXPECT_EQ(h.processor->outputSource().get(), output.get());

    h.processor.reset();
    EXPECT_EQ(output->description(), QStringLiteral("decimator output source for sensor"));
    EXPECT_EQ(output->scheduler(), h.input->scheduler());
}

TEST(DecimatingProcessorTest, UsesTheInputSourceOnce)
{
    DecimatorHarness h;
    const UsingSources sources = h.processor->usingSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].first.get(), h.input.get());
    EXPECT_EQ(sources[0].second, SourceDescriptor(0, Timespan::fromInteger(0)));
}

TEST(DecimatingProcessorTest, TakesItsInputAndInjectsIntoItsOutputThroughTheScheduler)
{
    DecimatorHarness h;
    h.scheduler->addProcessor(*h.processor);
    for (const long long time : {3 * second / 2, 5 * second / 2})
        h.input->inject(MeasuredQuantitiesItem::create(Timestamp::fromInteger(static_cast<unsigned long long>(time)),
                                                       DistancesToNextItem(), values({{"a", 4}})));
    const auto items = h.recorder->takeItems();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items)
        EXPECT_EQ(item->source().get(), h.processor->outputSource().get());
    EXPECT_EQ(describe(*items[1]), std::to_string(2 * second) + " a=4");
}

TEST(DecimatingProcessorTest, NameIsTheSameFromManyThreadsAtOnce)
{
    DecimatorHarness h;
    // Holds the threads back until all eight exist, so that their calls overlap as far as
    // possible.
    std::atomic<bool> go{false};
    std::atomic<int> wrongNames{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            // Threads only count wrong names; the check itself is made after they are joined.
            for (int call = 0; call < 100; ++call)
                if (h.processor->name() != QLatin1String("staging::DecimatingProcessor"))
                    ++wrongNames;
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongNames, 0);
    EXPECT_EQ(h.processor->name(), QStringLiteral("staging::DecimatingProcessor"));
}

TEST(DecimatingProcessorTest, PolicyChangeDropsPendingItemsAndKeepsThePeriodStart)
{
    DecimatorHarness h;
    h.setPeriod(10);
    h.feed(103, values({{"a", 100}}));
    h.feed(105, values({{"a", 100}}));
    // Drops both values of 100. The three that follow have the median 3, which the dropped ones
    // would have raised to 9. "100" comes out only once because the window stays open.
    h.processor->setDecimationPolicy(DecimatingProcessor::Median);
    EXPECT_EQ(h.processor->decimationPolicy(), DecimatingProcessor::Median);
    for (const double value : {2.0, 9.0, 3.0})
        h.feed(106, values({{"a", value}}));
    h.feed(112);
    EXPECT_THAT(h.output(), ElementsAre("100", "110 a=3"));
}

TEST(DecimatingProcessorTest, PolicyOutsideTheEnumeratorsKeepsThePreviousReduction)
{
    DecimatorHarness h;
    h.setPeriod(10);
    h.processor->setDecimationPolicy(DecimatingProcessor::Max);
    h.feed(103, values({{"a", 7}}));
    const auto unknown = static_cast<DecimatingProcessor::DecimationPolicy>(9);
    // The value is stored and reported as given, but the reduction remains Max. Pending values are
    // dropped as with any policy change: with the 7 kept the result would be 7, and with an
    // average of the rest it would be 3.
    h.processor->setDecimationPolicy(unknown);
    EXPECT_EQ(h.processor->decimationPolicy(), unknown);
    h.feed(104, values({{"a", 1}}));
    h.feed(105, values({{"a", 5}}));
    h.feed(112);
    EXPECT_THAT(h.output(), ElementsAre("100", "110 a=5"));
}

TEST(DecimatingProcessorTest, PeriodChangeDropsPendingItemsAndOpensANewWindow)
{
    DecimatorHarness h;
    h.feed(123 * second / 10, values({{"a", 1}}));
    // Unlike a policy change, this ends the window. The item at 12.7 s opens a new one on the 500
    // ms grid, at 12.5 s, which closes at 13 s with 2 alone, as the 1 was dropped.
    h.processor->setDecimationPeriod(Timespan::fromMilliseconds(500));
    EXPECT_EQ(h.processor->decimationPeriod(), Timespan::fromMilliseconds(500));
    h.feed(127 * second / 10, values({{"a", 2}}));
    h.feed(131 * second / 10);
    EXPECT_THAT(h.output(), ElementsAre(std::to_string(12 * second), std::to_string(125 * second / 10),
                                        std::to_string(13 * second) + " a=2"));
}

TEST(DecimatingProcessorTest, RefusesPeriodsOfZeroOrLessAndChangesNothing)
{
    DecimatorHarness h;
    h.setPeriod(10);
    h.feed(103, values({{"a", 1}}));
    h.feed(105, values({{"a", 3}}));
    // The lowest long long is included because it has no positive counterpart to negate to.
    for (const long long period : {0LL, -1LL, -10LL, std::numeric_limits<long long>::min()}) {
        EXPECT_THROW(h.setPeriod(period), std::invalid_argument) << period;
        EXPECT_EQ(h.processor->decimationPeriod(), Timespan::fromInteger(10));
    }
    // The average of 1 and 3 shows that the refused calls dropped neither the pending values nor
    // the window.
    h.feed(112);
    EXPECT_THAT(h.output(), ElementsAre("100", "110 a=2"));
}

using TimeSignal = void (ITimeSource::*)();

// Runs the same test for each signal of the time source that reports a jump; the parameter is a
// pointer to the signal, called on the harness's time source to emit it.
class TimeJump : public testing::TestWithParam<TimeSignal> {};

TEST_P(TimeJump, DropsPendingItemsAndTheNextItemOpensANewWindow)
{
    DecimatorHarness h;
    h.setPeriod(10);
    h.feed(103, values({{"a", 1}}));
    h.feed(105, values({{"a", 3}}));
    (h.timeSource.*GetParam())();
    // The jump itself puts out nothing: 1 and 3 are gone without a reduced item. The item at 107
    // then opens a window at 100 again, and only its 5 is reduced.
    EXPECT_THAT(h.output(), ElementsAre("100"));
    h.feed(107, values({{"a", 5}}));
    h.feed(112);
    EXPECT_THAT(h.output(), ElementsAre("100", "110 a=5"));
}

INSTANTIATE_TEST_SUITE_P(DecimatingProcessorTest, TimeJump,
                         testing::Values(&ITimeSource::nonMonotonicTimeChange, &ITimeSource::discontinuousTimeChange));

// Replacing the time source ends the window but keeps the pending values, whereas a jump drops
// them too. The old source's signals must do nothing: if one got through, the 1 from 103 would be
// lost and the result would be 3 instead of (1 + 3) / 2 = 2.
TEST(DecimatingProcessorTest, ReplacedTimeSourceNoLongerReachesTheProcessor)
{
    DecimatorHarness h;
    ITimeSource next;
    h.setPeriod(10);
    h.feed(103, values({{"a", 1}}));
    h.pylar.setTimeSource(&next);
    Q_EMIT h.timeSource.nonMonotonicTimeChange();
    Q_EMIT h.timeSource.discontinuousTimeChange();
    h.feed(107, values({{"a", 3}})); // a new window; 103 is still pending
    h.feed(112);
    EXPECT_THAT(h.output(), ElementsAre("100", "100", "110 a=2"));

    h.feed(115, values({{"a", 4}}));
    // The new source is connected: its jump drops the 4, so the window opened at 117 gives 6 and
    // not 5.
    Q_EMIT next.discontinuousTimeChange();
    h.feed(117, values({{"a", 6}}));
    h.feed(125);
    EXPECT_THAT(h.output(), ElementsAre("110", "120 a=6"));
}

TEST(DecimatingProcessorTest, WorksWithoutATimeSourceUntilOneIsSet)
{
    DecimatorHarness h(QStringLiteral("sensor"), false);
    h.setPeriod(10);
    h.feed(103, values({{"a", 1}}));
    // The processor was set up without this time source, so the signal must leave the 1 from 103
    // pending.
    Q_EMIT h.timeSource.discontinuousTimeChange();
    h.feed(112, values({{"a", 2}}));
    EXPECT_THAT(h.output(), ElementsAre("100", "110 a=1"));

    h.pylar.setTimeSource(&h.timeSource);
    // Now the same signal counts. It drops the 2 left over from 112; otherwise the average at 120
    // would be 3.
    Q_EMIT h.timeSource.discontinuousTimeChange();
    h.feed(113, values({{"a", 4}}));
    h.feed(125);
    EXPECT_THAT(h.output(), ElementsAre("110", "120 a=4"));
}

TEST(DecimatingProcessorTest, DroppedOrDestroyedTimeSourceLeavesNoConnection)
{
    DecimatorHarness h;
    h.setPeriod(10);
    h.pylar.setTimeSource(nullptr);
    h.feed(103, values({{"a", 1}}));
    Q_EMIT h.timeSource.nonMonotonicTimeChange();
    h.feed(112, values({{"a", 2}}));
    EXPECT_THAT(h.output(), ElementsAre("100", "110 a=1"));

    auto shortLived = std::make_unique<ITimeSource>();
    h.pylar.setTimeSource(shortLived.get());
    // Destroyed while it is still the current time source; setting the next one must cope with
    // that.
    shortLived.reset();
    h.pylar.setTimeSource(&h.timeSource);
    // Drops the 2 pending since 112, which shows that the connection works again: the result is 5,
    // not 3.5.
    Q_EMIT h.timeSource.nonMonotonicTimeChange();
    h.feed(115, values({{"a", 5}}));
    h.feed(121);
    EXPECT_THAT(h.output(), ElementsAre("110", "120 a=5"));
}

// Two harnesses get the same items, and one is reset before each of them, with and without values
// pending. Equal output shows that a reset touches neither the window nor the pending values. The
// step from 114 to 137 passes more than one boundary.
TEST(DecimatingProcessorTest, ResetProcessorChangesNothing)
{
    DecimatorHarness plain;
    DecimatorHarness reset;
    for (DecimatorHarness* h : {&plain, &reset}) {
        h->setPeriod(10);
        h->processor->setDecimationPolicy(DecimatingProcessor::Min);
    }
    for (const unsigned long long ticks : {103ULL, 106ULL, 110ULL, 114ULL, 137ULL}) {
        reset.processor->resetProcessor();
        for (DecimatorHarness* h : {&plain, &reset})
            h->feed(ticks, values({{"a", static_cast<double>(ticks % 7)}}));
    }
    EXPECT_EQ(reset.processor->decimationPolicy(), DecimatingProcessor::Min);
    EXPECT_EQ(reset.processor->decimationPeriod(), Timespan::fromInteger(10));
    EXPECT_EQ(reset.output(), plain.output());
}

// Signals emitted in another thread are queued for the processor's thread.
class CrossThreadTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast this function.
        static int argc = 1;
        static char name[] = "decimating_processor_test";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete application;
        application = nullptr;
    }

    static QCoreApplication* application;
};

QCoreApplication* CrossThreadTest::application = nullptr;

TEST_F(CrossThreadTest, TimeJumpTakesEffectWhenTheProcessorsThreadProcessesEvents)
{
    DecimatorHarness h;
    h.setPeriod(10);
    h.feed(103, values({{"a", 1}}));
    // The join makes sure the signal has been emitted, and so queued, before the next item is fed.
    std::thread([&] { Q_EMIT h.timeSource.discontinuousTimeChange(); }).join();
    h.feed(105, values({{"a", 3}}));
    // The jump has not taken effect yet: had it done so, the item at 105 would have opened a
    // second window and put out another "100".
    EXPECT_THAT(h.output(), ElementsAre("100"));

    // Delivers the queued jump in this thread, which drops both 1 and 3, the latter although it
    // was fed after the signal was emitted.
    QCoreApplication::processEvents();
    h.feed(107, values({{"a", 5}}));
    h.feed(112);
    EXPECT_THAT(h.output(), ElementsAre("100", "110 a=5"));
}

} // namespace
} // namespace drevane_test
