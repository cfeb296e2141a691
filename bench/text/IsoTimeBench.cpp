// Reading a time cell written as ISO 8601 beside reading the same time written as a decimal
// number of milliseconds, the cheapest numeric form a logger writes.
#include "common/ReadCells.h"
#include "text/IsoTime.h"
#include "text/TimeParsing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace quorvel::drevane::decimate;
using quorvel::bench::readCells;

constexpr std::size_t cellCount = 4096;
// 2024-05-01T12:00:00Z in ms.
constexpr unsigned long long firstMillisecond = 1'714'564'800'000ULL;

struct TimeCells {
    std::vector<std::string> iso;
    std::vector<std::string> milliseconds;
};

// Times 1 to 20 ms apart, with `fractionDigits` digits after the second (3 or 6).
TimeCells timeCells(int fractionDigits)
{
    std::mt19937_64 random(5);
    TimeCells cells;
    unsigned long long microseconds = firstMillisecond * 1000;
    for (std::size_t i = 0; i < cellCount; ++i) {
        microseconds += (1 + random() % 20) * 1000 + (fractionDigits > 3 ? random() % 1000 : 0);
        // The whole second, then every fraction digit, as loggers write them.
        std::string iso;
        appendIsoTime(iso, microseconds / 1'000'000 * 10'000'000);
        iso.pop_back();
        iso +=
            '.' +
            std::to_string(microseconds % 1'000'000 + 1'000'000).substr(1, static_cast<std::size_t>(fractionDigits)) +
            'Z';
        cells.iso.push_back(iso);
        char number[32];
        if (fractionDigits > 3)
            std::snprintf(number, sizeof number, "%llu.%03llu", microseconds / 1000, microseconds % 1000);
        else
            std::snprintf(number, sizeof number, "%llu", microseconds / 1000);
        cells.milliseconds.push_back(number);
    }
    return cells;
}

void isoTimes(benchmark::State& state)
{
    const TimeCells cells = timeCells(static_cast<int>(state.range(0)));
    readCells(state, cells.iso, [](const std::string& cell) { return parseIsoTime(cell).value; });
}

void millisecondTimes(benchmark::State& state)
{
    const TimeCells cells = timeCells(static_cast<int>(state.range(0)));
    readCells(state, cells.milliseconds,
              [](const std::string& cell) { return parseTime(cell, TimeUnit::Milliseconds).value; });
}

// The reader's own path for a plain time lying in its line buffer, which may read a word past
// the cell's end.
void millisecondTimesInLines(benchmark::State& state)
{
    const TimeCells cells = timeCells(static_cast<int>(state.range(0)));
    std::vector<std::string> lines;
    for (const std::string& cell : cells.milliseconds)
        lines.push_back(cell + ",1.250000\n");
    for (auto _ : state) {
        unsigned long long sum = 0;
        for (const std::string& line : lines) {
            unsigned long long ticks = 0;
            if (readPlainTime(std::string_view(line).substr(0, line.find(',')), TimeUnit::Milliseconds, ticks))
                sum += ticks;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

// The argument is the number of fraction digits of a second: 3 (ms) or 6 (µs).
BENCHMARK(isoTimes)->Arg(3)->Arg(6);
BENCHMARK(millisecondTimes)->Arg(3)->Arg(6);
BENCHMARK(millisecondTimesInLines)->Arg(3)->Arg(6);

} // namespace
