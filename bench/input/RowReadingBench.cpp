// Reading a recording's rows into the cells that the parsing threads hand on, through
// MeasurementCsv, on the shapes users' loggers write: one value of four decimals with times in
// milliseconds' steps, eight full-precision values, and sixteen values of six significant digits
// of which a third are missing (empty cells).
#include "common/TextReading.h"
#include "input/MeasurementCsv.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace quorvel::drevane::decimate;
using quorvel::bench::readingOf;

constexpr std::size_t rows = 200'000;

// With `emptyShare` of the value cells empty.
std::string recording(int quantities, const char* valueFormat, double emptyShare = 0.0)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> values(0.0, 100.0);
    std::bernoulli_distribution empty(emptyShare);
    std::string csv = "time";
    for (int column = 0; column < quantities; ++column)
        csv += ",q" + std::to_string(column);
    csv += '\n';
    char cell[40];
    for (std::size_t row = 0; row < rows; ++row) {
        std::snprintf(cell, sizeof cell, "%zu.%03zu", row / 1000, row % 1000);
        csv += cell;
        for (int column = 0; column < quantities; ++column) {
            csv += ',';
            if (emptyShare > 0 && empty(random))
                continue;
            std::snprintf(cell, sizeof cell, valueFormat, values(random));
            csv += cell;
        }
        csv += '\n';
    }
    return csv;
}

void readCells(benchmark::State& state, const std::string& csv)
{
    CsvSettings settings;
    settings.timeFormat = TimeFormat::Number;
    for (auto _ : state) {
        CsvReader reader(readingOf(csv));
        MeasurementCsv measurement(reader, settings);
        RowCells cells(measurement.quantities().size());
        cells.reserve(rows);
        while (measurement.readCells(cells)) {
        }
        benchmark::DoNotOptimize(cells.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

void BM_ReadCellsOneValueFourDecimals(benchmark::State& state)
{
    static const std::string csv = recording(1, "%.4f");
    readCells(state, csv);
}
BENCHMARK(BM_ReadCellsOneValueFourDecimals)->Unit(benchmark::kMillisecond);

void BM_ReadCellsEightValuesFullPrecision(benchmark::State& state)
{
    static const std::string csv = recording(8, "%.17g");
    readCells(state, csv);
}
BENCHMARK(BM_ReadCellsEightValuesFullPrecision)->Unit(benchmark::kMillisecond);

void BM_ReadCellsSixteenValuesAThirdMissing(benchmark::State& state)
{
    static const std::string csv = recording(16, "%.6g", 1.0 / 3);
    readCells(state, csv);
}
BENCHMARK(BM_ReadCellsSixteenValuesAThirdMissing)->Unit(benchmark::kMillisecond);

} // namespace
