// The logging sink beside direct spdlog calls that write the same lines, into a logger whose
// sink drops the lines and only counts them; at info and with the logger set to warn.
#include "common/MeasuredRows.h"

#include <drevane/LoggingSink.h>

#include <quorvel/logging/Logging.h>
#include <quorvel/staging/Scheduler.h>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <fmt/ostream.h>
#include <spdlog/sinks/null_sink.h>

namespace quorvel::bench {
namespace {

using staging::MeasuredQuantitiesItem;

class CountingNullSink final : public spdlog::sinks::null_sink_mt {
public:
    std::int64_t lines() const { return m_lines; }

protected:
    // The base sink calls this with its mutex held, so a plain counter will do. The arguments are
    // already formatted into the message by then, and a line below the logger's level never gets
    // here.
    void sink_it_(const spdlog::details::log_msg&) override { ++m_lines; }

private:
    std::int64_t m_lines = 0;
};

// The members are initialised in their order before the constructor body runs, so the logger can
// take the sink and the body can use both. The factory keeps `this`, so the object must stay in
// place for as long as loggers may be asked for.
struct LoggedItem {
    LoggedItem()
    {
        logging::setLoggerFactory([this](const QString&) { return logger; });
        logger->set_pattern(logging::defaultPattern);
        const std::vector<double> row = measuredValues(1, 8, 3);
        item = makeItem(staging::Timestamp::fromInteger(12'345'678'901), quantityTypes(8), row.data());
        source->inject(item);
    }

    std::shared_ptr<CountingNullSink> sink = std::make_shared<CountingNullSink>();
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("drevane", sink);
    boost::shared_ptr<staging::GenericSource> source = boost::make_shared<staging::GenericSource>(
        boost::make_shared<staging::Scheduler>(),
        QList<staging::StagingItemId>{staging::stagingItemId<MeasuredQuantitiesItem>()}, QStringLiteral("bench"));
    boost::shared_ptr<staging::StagingItem> item;
};

// Built at the first use and shared by all the benchmarks here, so the logger's level and the line
// count carry over from one run to the next.
LoggedItem& loggedItem()
{
    static LoggedItem instance;
    return instance;
}

// What a user would write instead of the sink.
void logDirectly(spdlog::logger& logger, const MeasuredQuantitiesItem& item)
{
    // fmt takes only void pointers, hence the cast, and streamed() prints through operator<<. The
    // arguments are evaluated even when the level drops the line.
    logger.info("item from source {} with timestamp {}", static_cast<const void*>(item.source().get()),
                fmt::streamed(item.itemTime()));
    const MeasuredQuantitiesItem::Values& values = item.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        logger.info("\t{}: {}", fmt::streamed(it.key()), it.value());
}

template <typename LogItem> void logItems(benchmark::State& state, spdlog::level::level_enum level, LogItem logItem)
{
    LoggedItem& logged = loggedItem();
    logged.logger->set_level(level);
    // The sink counts on through all runs, so only the difference belongs to this one. Logged
    // directly at info, the heading and eight quantities make 9 lines per item; at warn it is 0.
    const std::int64_t linesBefore = logged.sink->lines();
    for (auto _ : state)
        logItem(logged);
    state.counters["lines_per_item"] = benchmark::Counter(static_cast<double>(logged.sink->lines() - linesBefore) /
                                                          static_cast<double>(state.iterations()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void loggingSink(benchmark::State& state, spdlog::level::level_enum level)
{
    // The argument is evaluated before create runs, so the logger factory is in place when the
    // sink is built.
    const auto sink = staging::ProcessorFactory::create<drevane::LoggingSink>(
        std::vector<boost::shared_ptr<const staging::StagingSource>>{loggedItem().source});
    // Made once, outside the loop, so that only processItem is timed.
    const staging::ExclusiveItemRef<staging::StagingItem> ref(loggedItem().item);
    logItems(state, level, [&](LoggedItem&) { sink->processItem(ref); });
}

void directSpdlog(benchmark::State& state, spdlog::level::level_enum level)
{
    logItems(state, level, [](LoggedItem& logged) {
        logDirectly(*logged.logger, static_cast<const MeasuredQuantitiesItem&>(*logged.item));
    });
}

BENCHMARK_CAPTURE(loggingSink, info, spdlog::level::info)->Name("LoggingSink/info");
BENCHMARK_CAPTURE(directSpdlog, info, spdlog::level::info)->Name("DirectSpdlog/info");
BENCHMARK_CAPTURE(loggingSink, warn, spdlog::level::warn)->Name("LoggingSink/warn");
BENCHMARK_CAPTURE(directSpdlog, warn, spdlog::level::warn)->Name("DirectSpdlog/warn");

} // namespace
} // namespace quorvel::bench
