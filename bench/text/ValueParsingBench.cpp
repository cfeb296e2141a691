// Reading value cells as the CSV reader reads them where they lie, beside fast_float's parse of
// the same texts: values of 17 significant digits, as a logger writes doubles in full, and of 4
// decimals.
#include "text/ValueParsing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace quorvel::drevane::decimate;

constexpr std::size_t cellCount = 4096;

// The argument: 0 for 17 significant digits, else the digits after the point. Each cell ends
// with a delimiter and lies in a line of its own, with room to read a word past it.
std::vector<std::string> valueLines(int decimals)
{
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(20.0, 0.4);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < cellCount; ++i) {
        const double value = noise(random);
        lines.push_back((decimals == 0 ? fmt::format("{:.17g}", value) : fmt::format("{:.{}f}", value, decimals)) +
                        ",1\n");
    }
    return lines;
}

template <typename Read> void readValues(benchmark::State& state, Read read)
{
    const std::vector<std::string> lines = valueLines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& line : lines)
            sum += read(line);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

void plainValuesInLines(benchmark::State& state)
{
    readValues(state, [](const std::string& line) {
        double value = 0.0;
        const char* const stop = readPlainValueAt(line.data(), line.data() + line.size(), value);
        return stop != nullptr && *stop == ',' ? value : 0.0;
    });
}

void fastFloatValues(benchmark::State& state)
{
    readValues(state, [](const std::string& line) {
        double value = 0.0;
        const fast_float::from_chars_result result =
            fast_float::from_chars(line.data(), line.data() + line.size(), value);
        return result.ec == std::errc() && *result.ptr == ',' ? value : 0.0;
    });
}

BENCHMARK(plainValuesInLines)->Arg(0)->Arg(4);
BENCHMARK(fastFloatValues)->Arg(0)->Arg(4);

} // namespace
