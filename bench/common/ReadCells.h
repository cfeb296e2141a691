// The loop of the benchmarks that read text cells one by one: every cell read once an iteration,
// the results summed so that none is optimised away, and the cells counted as items.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::bench {

template <typename Read> void readCells(benchmark::State& state, const std::vector<std::string>& cells, Read read)
{
    for (auto _ : state) {
        unsigned long long sum = 0;
        for (const std::string& cell : cells)
            sum += read(cell);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}

} // namespace quorvel::bench
