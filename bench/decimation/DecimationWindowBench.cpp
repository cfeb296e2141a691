// The decimator's cost per item, through a real source, scheduler and null consumer, beside
// what the host pays to make the same items and beside the floor: the same reductions over the
// same values held in flat arrays. Several decimators on one source show what each further
// policy of a run costs.
#include "common/MeasuredRows.h"
#include "decimation/DecimationReductions_p.h"

#include <drevane/DecimatingProcessor.h>

#include <quorvel/pylar/Pylar.h>
#include <quorvel/staging/Scheduler.h>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::bench {
namespace {

using staging::DecimatingProcessor;
using Access = staging::DecimationReductions;

constexpr std::size_t periodsPerBatch = 10;
constexpr std::size_t itemsPerBatch = periodsPerBatch * itemsPerPeriod;
const staging::Timestamp firstItemTime = staging::Timestamp::fromInteger(3600ull * 1000 * 10000);

// Swallows what it is handed, as the cheapest possible consumer of the output source.
class NullConsumer final : public staging::ProcessorInterface {
public:
    explicit NullConsumer(boost::shared_ptr<const staging::StagingSource> source) : m_source(std::move(source)) {}

    QString name() const override { return QStringLiteral("bench::NullConsumer"); }
    void processItem(const staging::ExclusiveItemRef<staging::StagingItem>& item) override
    {
        benchmark::DoNotOptimize(item.get());
    }
    staging::UsingSources usingSources() const override
    {
        return {{m_source, staging::SourceDescriptor(0, staging::Timespan::fromInteger(0))}};
    }

private:
    boost::shared_ptr<const staging::StagingSource> m_source;
};

void countItems(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(itemsPerBatch));
}

class ItemBatches {
public:
    explicit ItemBatches(std::size_t quantities)
        : m_types(quantityTypes(quantities)), m_rows(measuredValues(itemsPerBatch, quantities, 1))
    {
    }

    // The next batch, continuing the times of the one before.
    void makeNext(std::vector<boost::shared_ptr<staging::StagingItem>>& items)
    {
        items.clear();
        for (std::size_t i = 0; i < itemsPerBatch; ++i) {
            items.push_back(makeItem(m_nextTime, m_types, &m_rows[i * m_types.size()]));
            m_nextTime += itemSpacing;
        }
    }

private:
    std::vector<staging::MeasuredQuantity::Type> m_types;
    std::vector<double> m_rows;
    staging::Timestamp m_nextTime = firstItemTime;
};

void makingItems(benchmark::State& state, std::size_t quantities)
{
    ItemBatches batches(quantities);
    std::vector<boost::shared_ptr<staging::StagingItem>> items;
    items.reserve(itemsPerBatch);
    for (auto _ : state) {
        batches.makeNext(items);
        items.clear();
    }
    countItems(state);
}

// The program's way: items made from one shared list of quantities and a row of values, each
// read once a period later, as the decimator reads it, which makes its hash from the hash of an
// item released before. Unread, they cost what a row waiting in its period costs.
void makingItemsFromLists(benchmark::State& state, std::size_t quantities, bool read)
{
    const std::vector<staging::MeasuredQuantity::Type> types = quantityTypes(quantities);
    const staging::MeasuredQuantitiesItem::Types listed(types.begin(), types.end());
    const std::vector<double> rows = measuredValues(itemsPerBatch, quantities, 1);
    std::vector<boost::shared_ptr<staging::MeasuredQuantitiesItem>> items;
    items.reserve(itemsPerPeriod);
    staging::Timestamp time = firstItemTime;
    for (auto _ : state) {
        for (std::size_t period = 0; period < periodsPerBatch; ++period) {
            for (std::size_t i = 0; i < itemsPerPeriod; ++i) {
                const double* row = &rows[(period * itemsPerPeriod + i) * quantities];
                items.push_back(staging::MeasuredQuantitiesItem::create(
                    time, staging::DistancesToNextItem(itemSpacing, itemSpacing), listed, row));
                time += itemSpacing;
            }
            if (read)
                for (const auto& item : items)
                    benchmark::DoNotOptimize(item->values().constBegin().value());
            items.clear();
        }
    }
    countItems(state);
}

// The items are made and released outside the timing: they are the host's, as in makingItems.
// One decimator per policy on the same input, as a host decimates one source several ways.
void decimatingProcessors(benchmark::State& state, std::size_t quantities,
                          const std::vector<DecimatingProcessor::DecimationPolicy>& policies)
{
    const auto scheduler = boost::make_shared<staging::Scheduler>();
    const auto input = boost::make_shared<staging::GenericSource>(
        scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()},
        QStringLiteral("bench input"));
    const pylar::Pylar pylar;
    std::vector<std::unique_ptr<DecimatingProcessor>> processors;
    std::vector<std::unique_ptr<NullConsumer>> consumers;
    for (const DecimatingProcessor::DecimationPolicy policy : policies) {
        processors.push_back(staging::ProcessorFactory::create<DecimatingProcessor>(pylar, input));
        processors.back()->setDecimationPolicy(policy);
        consumers.push_back(std::make_unique<NullConsumer>(processors.back()->outputSource()));
        scheduler->addProcessor(*processors.back());
        scheduler->addProcessor(*consumers.back());
    }

    // The batch before stays held while the next is injected: the items of its last period are
    // consumed then, and the decimators must not be the ones to release them.
    ItemBatches batches(quantities);
    std::vector<boost::shared_ptr<staging::StagingItem>> items;
    std::vector<boost::shared_ptr<staging::StagingItem>> previous;
    items.reserve(itemsPerBatch);
    previous.reserve(itemsPerBatch);
    for (auto _ : state) {
        state.PauseTiming();
        std::swap(previous, items);
        batches.makeNext(items);
        state.ResumeTiming();
        for (const auto& item : items)
            input->inject(item);
    }
    countItems(state);
}

// The least a decimator has to do: look at every value once, leave NaN out, and reduce each
// quantity's list of a period with the same function.
void flatArrays(benchmark::State& state, std::size_t quantities, Access::Reduction reduce)
{
    const std::vector<double> rows = measuredValues(itemsPerBatch, quantities, 1);
    std::vector<std::vector<double>> lists(quantities);
    std::vector<double> results(quantities);
    for (auto _ : state) {
        for (std::size_t period = 0; period < periodsPerBatch; ++period) {
            const double* row = &rows[period * itemsPerPeriod * quantities];
            for (std::size_t i = 0; i < itemsPerPeriod; ++i, row += quantities)
                for (std::size_t q = 0; q < quantities; ++q)
                    if (!std::isnan(row[q]))
                        lists[q].push_back(row[q]);
            for (std::size_t q = 0; q < quantities; ++q) {
                results[q] = reduce(lists[q]);
                lists[q].clear();
            }
            benchmark::DoNotOptimize(results.data());
        }
    }
    countItems(state);
}

bool registerAll()
{
    for (const std::size_t quantities : {1u, 8u}) {
        const std::string suffix = "/q" + std::to_string(quantities);
        benchmark::RegisterBenchmark(("MakingItems" + suffix).c_str(), makingItems, quantities);
        benchmark::RegisterBenchmark(("MakingItemsFromLists" + suffix).c_str(), makingItemsFromLists, quantities, true);
        benchmark::RegisterBenchmark(("MakingItemsFromLists/unread" + suffix).c_str(), makingItemsFromLists, quantities,
                                     false);
        for (const auto& entry : Access::all) {
            const std::string name = std::string(entry.name) + suffix;
            benchmark::RegisterBenchmark(("DecimatingProcessor/" + name).c_str(), decimatingProcessors, quantities,
                                         std::vector{entry.policy});
            benchmark::RegisterBenchmark(("FlatArrays/" + name).c_str(), flatArrays, quantities, entry.reduction);
        }
        // The four policies that a user checking counts and coverage asks for in one run.
        benchmark::RegisterBenchmark(("DecimatingProcessors/Count,Sum,First,StdDev" + suffix).c_str(),
                                     decimatingProcessors, quantities,
                                     std::vector{DecimatingProcessor::Count, DecimatingProcessor::Sum,
                                                 DecimatingProcessor::First, DecimatingProcessor::StdDev});
    }
    return true;
}

const bool registered = registerAll();

} // namespace
} // namespace quorvel::bench
