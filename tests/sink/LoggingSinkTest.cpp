/*
 * Checks which lines LoggingSink writes for an item and when it asks for its logger. The fixture
 * installs a logger factory that leads to the one Framework object, whose logger writes into a
 * LineRecorder; a test hands an item to the sink and compares the recorded lines. The library
 * keeps a logger once it has fetched it, so the tests that count or fail fetches run in a fresh
 * process, where no earlier test has caused one.
 */
#include <drevane/LoggingSink.h>

#include "support/FreshProcess.h"

#include <quorvel/logging/Logging.h>
#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/Scheduler.h>
#include <quorvel/staging/StopStagingItem.h>

#include <boost/make_shared.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace quorvel;
using drevane::LoggingSink;
using staging::MeasuredQuantitiesItem;
using staging::MeasuredQuantity;
using staging::ProcessorFactory;
using staging::StagingSource;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::runInFreshProcess;

namespace {

// Keeps the message text of every line that reaches it.
class LineRecorder : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Returns a copy made under the lock, so the caller can go through it while other threads
    // still log.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        m_lines.clear();
    }

protected:
    // Called by base_sink with mutex_ already held, so it must not lock it again. The payload is
    // the bare message, without the time and level a pattern would add, and is only a view, hence
    // the copy into a string.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        m_lines.emplace_back(msg.payload.begin(), msg.payload.end());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines; // written under mutex_
};

// The framework's getLogger as the library meets it: it counts its calls, remembers the names
// asked for, can be made to throw, and hands out one logger that writes into `lines`.
struct Framework {
    std::shared_ptr<LineRecorder> lines = std::make_shared<LineRecorder>();
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("drevane", lines);
    std::atomic<int> getLoggerCalls{0};
    // How many of the next calls throw; zero or less means that none does.
    std::atomic<int> failuresToCome{0};
    std::chrono::milliseconds getLoggerDelay{0};
    std::mutex namesMutex;
    QStringList names; // written under namesMutex

    std::shared_ptr<spdlog::logger> getLogger(const QString& name)
    {
        // Counted before the delay and the possible failure, so a fetch that throws counts too.
        ++getLoggerCalls;
        std::this_thread::sleep_for(getLoggerDelay);
        // fetch_sub returns the value from before the subtraction: with 1 this call throws and
        // leaves 0, and the next one gets 0 and succeeds.
        if (failuresToCome.fetch_sub(1) > 0)
            throw std::runtime_error("no logger today");
        std::lock_guard lock(namesMutex);
        names.append(name);
        return logger;
    }
};

// Built on first use and shared by the factory and all tests of the process. A fresh process
// starts with its own, with counters at zero and no lines.
Framework& framework()
{
    static Framework instance;
    return instance;
}

class LoggingSinkTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        logging::setLoggerFactory([](const QString& name) { return framework().getLogger(name); });
    }
    static void TearDownTestSuite() { logging::setLoggerFactory({}); }

    void SetUp() override { framework().lines->clear(); }
    // The logger is shared by all tests, so a level raised by one would silence the next.
    void TearDown() override { framework().logger->set_level(spdlog::level::info); }

    // An item injected into m_source, whose scheduler hands it to nobody.
    boost::shared_ptr<MeasuredQuantitiesItem> injected(MeasuredQuantitiesItem::Values values = {})
    {
        // The item has no source until it is injected, and the header line shows the source's
        // address.
        auto item = MeasuredQuantitiesItem::create(m_itemTime, staging::DistancesToNextItem(), values);
        m_source->inject(item);
        return item;
    }

    // Returns all lines since SetUp cleared them, not just those of this item, so a second call in
    // one test also returns the first item's lines.
    std::vector<std::string> log(const boost::shared_ptr<staging::StagingItem>& item)
    {
        m_sink->processItem(staging::ExclusiveItemRef<staging::StagingItem>(item));
        return framework().lines->lines();
    }

    std::string header() const
    {
        // The time is 123000000 ticks at 10000000 to the second, which gives 12.3s.
        return fmt::format("item from source {} with timestamp 12.3s", static_cast<const void*>(m_source.get()));
    }

    const staging::Timestamp m_itemTime = staging::Timestamp::fromInteger(123000000);
    const boost::shared_ptr<staging::GenericSource> m_source = boost::make_shared<staging::GenericSource>(
        boost::make_shared<staging::Scheduler>(),
        QList<staging::StagingItemId>{staging::stagingItemId<MeasuredQuantitiesItem>()}, "input");
    // The sink logs whatever it is handed, also items of sources it was not given.
    const std::unique_ptr<LoggingSink> m_sink =
        ProcessorFactory::create<LoggingSink>(std::vector<boost::shared_ptr<const StagingSource>>{});
};

TEST_F(LoggingSinkTest, ItemWithoutQuantitiesGetsTheHeaderOnly)
{
    const auto lines = log(injected());
    ASSERT_THAT(lines, ElementsAre(header()));
    // header() formats the address through fmt just as the expectation above needs it; the pattern
    // fixes its form independently, as 0x and hexadecimal digits.
    EXPECT_THAT(lines[0], testing::MatchesRegex("item from source 0x[0-9a-f]+ with timestamp 12.3s"));
}

TEST_F(LoggingSinkTest, EachQuantityGetsATabbedLineInTheOrderOfItsSet)
{
    const auto item = injected({{MeasuredQuantity::registerType("voltage"), 2.0},
                                {MeasuredQuantity::registerType("current"), 0.125},
                                {MeasuredQuantity::registerType("power"), -1.5e300}});
    // Keyed by name because the lines follow the order of containedTypes(), which need not be the
    // order given above. The texts are fmt's shortest forms: 2.0 loses its decimals, and the
    // exponent gets a plus sign.
    const QHash<QString, std::string> valueTexts{{"voltage", "2"}, {"current", "0.125"}, {"power", "-1.5e+300"}};

    std::vector<std::string> expected{header()};
    for (const MeasuredQuantity::Type type : item->containedTypes()) {
        const QString name = MeasuredQuantity::name(type);
        expected.push_back(fmt::format("\t{}: {}", name.toStdString(), valueTexts.value(name)));
    }
    EXPECT_EQ(log(item), expected);
}

TEST_F(LoggingSinkTest, MissingAndInfiniteValuesAreWrittenAsFmtDoes)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto lines = log(injected({{MeasuredQuantity::registerType("nan"), nan},
                                     {MeasuredQuantity::registerType("negativeNan"), -nan},
                                     {MeasuredQuantity::registerType("inf"), inf},
                                     {MeasuredQuantity::registerType("negativeInf"), -inf}}));
    // Compared without regard to order, since the order of the quantities in the set is not what
    // is tested here.
    EXPECT_THAT(lines, testing::UnorderedElementsAre(header(), "\tnan: nan", "\tnegativeNan: -nan", "\tinf: inf",
                                                     "\tnegativeInf: -inf"));
}

TEST_F(LoggingSinkTest, ItemWithoutSourceShowsTheNullAddress)
{
    // Not injected, so the source is null, which must be written as an address and not be
    // followed.
    const auto lines = log(MeasuredQuantitiesItem::create(m_itemTime, staging::DistancesToNextItem()));
    EXPECT_THAT(lines, ElementsAre("item from source 0x0 with timestamp 12.3s"));
}

TEST_F(LoggingSinkTest, WritesNothingWhenTheLoggerIsSetAboveInfo)
{
    // The sink logs at level info, so warn is the nearest level that must suppress its lines, and
    // off is the highest.
    for (const auto level : {spdlog::level::warn, spdlog::level::off}) {
        framework().logger->set_level(level);
        EXPECT_THAT(log(injected({{MeasuredQuantity::registerType("voltage"), 1.0}})), IsEmpty());
    }
}

TEST_F(LoggingSinkTest, OtherItemsAndTheDefaultFlushAndResetWriteNothing)
{
    log(staging::StopStagingItem::create());
    m_sink->flush();
    m_sink->resetProcessor();
    EXPECT_THAT(framework().lines->lines(), IsEmpty());
}

TEST_F(LoggingSinkTest, OtherItemsDoNotFetchTheLogger)
{
    // In the test program's own process an earlier test may already have fetched the logger, and
    // the count would not be zero.
    runInFreshProcess([this] {
        log(staging::StopStagingItem::create());
        EXPECT_EQ(framework().getLoggerCalls.load(), 0);
        EXPECT_THAT(framework().lines->lines(), IsEmpty());
    });
}

TEST_F(LoggingSinkTest, FetchesTheLoggerDrevaneOnce)
{
    runInFreshProcess([this] {
        log(injected({{MeasuredQuantity::registerType("voltage"), 1.0}}));
        log(injected());
        EXPECT_EQ(framework().getLoggerCalls.load(), 1);
        EXPECT_THAT(framework().names, ElementsAre("drevane"));
        // Two lines for the item with one quantity, header and value, and one for the item without
        // any.
        EXPECT_EQ(framework().lines->lines().size(), 3u);
    });
}

TEST_F(LoggingSinkTest, ConcurrentFirstItemsFetchTheLoggerOnce)
{
    runInFreshProcess([this] {
        constexpr int threadCount = 8;
        // Keeps the first fetch under way for 50 ms, so that the other threads arrive while it is
        // unfinished and have to wait for its result instead of starting their own.
        framework().getLoggerDelay = std::chrono::milliseconds(50);
        const auto item = injected({{MeasuredQuantity::registerType("voltage"), 1.0}});
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&] {
                // The threads wait here until all of them exist; otherwise the first could be done
                // before the last is created.
                while (!go)
                    std::this_thread::yield();
                m_sink->processItem(staging::ExclusiveItemRef<staging::StagingItem>(item));
            });
        }
        go = true;
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(framework().getLoggerCalls.load(), 1);
        // Each of the 8 threads logs a header and one value, 16 lines in all, so no thread may
        // lose its item while it waits for the logger.
        EXPECT_EQ(framework().lines->lines().size(), 2u * threadCount);
    });
}

TEST_F(LoggingSinkTest, AFailedFetchIsRetriedByTheNextItem)
{
    runInFreshProcess([this] {
        framework().failuresToCome = 1;
        EXPECT_THROW(log(injected()), std::runtime_error);
        EXPECT_THAT(framework().lines->lines(), IsEmpty());

        // A single header although log() returns everything so far: the item whose fetch failed is
        // not written later.
        EXPECT_THAT(log(injected()), ElementsAre(header()));
        // One failed call and one that succeeded: a failure must not be remembered as the result.
        EXPECT_EQ(framework().getLoggerCalls.load(), 2);
    });
}

TEST_F(LoggingSinkTest, NameIsTheSameFromConcurrentFirstCalls)
{
    runInFreshProcess([this] {
        // Sized before the threads start, so each writes to an element of its own and none is
        // moved meanwhile.
        std::vector<QString> names(8);
        std::vector<std::thread> threads;
        for (auto& name : names)
            threads.emplace_back([&] { name = m_sink->name(); });
        for (auto& thread : threads)
            thread.join();
        EXPECT_THAT(names, testing::Each(QString("trending::LoggingSink")));
    });
    EXPECT_EQ(m_sink->name(), "trending::LoggingSink");
}

TEST(LoggingSinkSourcesTest, ListsEverySourceInOrderWithDescriptorZero)
{
    const auto scheduler = boost::make_shared<staging::Scheduler>();
    const auto a = boost::make_shared<staging::GenericSource>(scheduler, QList<staging::StagingItemId>{}, "A");
    const auto b = boost::make_shared<staging::GenericSource>(scheduler, QList<staging::StagingItemId>{}, "B");
    const staging::SourceDescriptor zero(0, staging::Timespan::fromInteger(0));

    EXPECT_THAT(
        ProcessorFactory::create<LoggingSink>(std::vector<boost::shared_ptr<const StagingSource>>{})->usingSources(),
        IsEmpty());
    const auto sink =
        ProcessorFactory::create<LoggingSink>(std::vector<boost::shared_ptr<const StagingSource>>{a, b, a, nullptr});
    // Repeated and null sources stay in the list, each at its place: four pointers in, four
    // entries out.
    EXPECT_EQ(sink->usingSources(), (staging::UsingSources{{a, zero}, {b, zero}, {a, zero}, {nullptr, zero}}));
}

} // namespace
