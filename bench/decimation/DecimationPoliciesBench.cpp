// The median reduction beside the two ways a user would otherwise write it: a selection with
// the plain comparison followed by the scan of the lower half, and a full sort.
#include "common/MeasuredRows.h"
#include "decimation/DecimationReductions_p.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace quorvel::bench {
namespace {

using Access = staging::DecimationReductions;

double nthElementMedian(std::vector<double>& values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) * 0.5;
}

double sortedMedian(std::vector<double>& values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) * 0.5;
}

// Every call gets its own unsorted copy, and the copies are all different, so that the branch
// predictor cannot learn one order. They are restored in batches outside the timing, and a
// batch stays within the core's own cache.
template <double (*median)(std::vector<double>&)> void medianOf(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::size_t copyCount = std::max<std::size_t>(1, (1u << 15) / count);
    std::vector<std::vector<double>> originals;
    for (unsigned seed = 0; seed < copyCount; ++seed)
        originals.push_back(measuredValues(count, 1, seed));
    std::vector<std::vector<double>> copies = originals;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == copies.size()) {
            state.PauseTiming();
            copies = originals;
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(median(copies[next++]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void medianSizes(benchmark::internal::Benchmark* bench)
{
    for (const int count : {10, 100, 1000, 10000, 100000})
        bench->Arg(count);
}

BENCHMARK(medianOf<Access::median>)->Name("DecimateToMedian")->Apply(medianSizes);
BENCHMARK(medianOf<nthElementMedian>)->Name("NthElementMedian")->Apply(medianSizes);
BENCHMARK(medianOf<sortedMedian>)->Name("SortedMedian")->Apply(medianSizes);

} // namespace
} // namespace quorvel::bench
