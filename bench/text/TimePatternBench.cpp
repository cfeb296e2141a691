// Reading times written by a pattern: the pattern reader beside the calendar library's parse on
// the same cells, and a whole recording read with pattern times beside the same recording with
// ISO 8601 times, as a logger writes them (a time and three values a row, 1 to 20 ms apart).
#include "common/ReadCells.h"
#include "common/TextReading.h"
#include "csv/CsvReader.h"
#include "input/MeasurementCsv.h"
#include "text/IsoTime.h"
#include "text/TimePattern.h"

#include <benchmark/benchmark.h>
#include <date/date.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvel::drevane::decimate;
using quorvel::bench::readCells;

constexpr std::size_t cellCount = 4096;
constexpr std::size_t fileRows = 200'000;
// The cells carry three decimals although the pattern ends in %S: %T prints a time held in
// milliseconds with its fraction, and date::parse reads that fraction back for a target of the
// same precision.
constexpr char europeanPattern[] = "%d.%m.%Y %H:%M:%S";

// The two texts at one index name the same instant, so the ISO and the pattern benchmarks read
// equal times.
struct TimeTexts {
    std::vector<std::string> iso;
    std::vector<std::string> european;
};

// 2024-05-01 onwards, 1 to 20 ms apart, with milliseconds.
TimeTexts timeTexts(std::size_t count)
{
    // The fixed seed gives each benchmark the same times on every run, so their results can be
    // compared.
    std::mt19937_64 random(7);
    TimeTexts texts;
    long long milliseconds = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The added 1 keeps the times strictly rising: a remainder of 0 steps 1 ms, one of 19
        // steps 20 ms.
        milliseconds += 1 + static_cast<long long>(random() % 20);
        // Adding milliseconds to whole days gives a time point in milliseconds, which is what
        // makes %T print decimals. After 1500 ms the texts are "2024-05-01 00:00:01.500" and
        // "01.05.2024 00:00:01.500".
        const auto time = date::sys_days{date::year{2024} / 5 / 1} + std::chrono::milliseconds{milliseconds};
        texts.iso.push_back(date::format("%F %T", time));
        texts.european.push_back(date::format("%d.%m.%Y %T", time));
    }
    return texts;
}

void isoCells(benchmark::State& state)
{
    const TimeTexts texts = timeTexts(cellCount);
    readCells(state, texts.iso, [](const std::string& cell) { return parseIsoTime(cell).value; });
}

void patternCells(benchmark::State& state)
{
    const TimeTexts texts = timeTexts(cellCount);
    std::string error;
    // Compiled once, ahead of the cells, so that the parse is compared without the cost of reading
    // the pattern itself.
    const TimePattern pattern = *TimePattern::compile(europeanPattern, error);
    readCells(state, texts.european, [&pattern](const std::string& cell) { return pattern.parse(cell).value; });
}

// The calendar library's parse, its stream reused from cell to cell.
void calendarLibraryCells(benchmark::State& state)
{
    const TimeTexts texts = timeTexts(cellCount);
    std::istringstream in;
    readCells(state, texts.european, [&in](const std::string& cell) {
        // Reading a cell to its end leaves the stream's end flag set, and str() replaces only the
        // text. Without clear() the next extraction would fail at once.
        in.clear();
        in.str(cell);
        date::sys_time<std::chrono::milliseconds> time;
        in >> date::parse(europeanPattern, time);
        return static_cast<unsigned long long>(time.time_since_epoch().count());
    });
}

// Its own generator, seeded the same on every call, gives the ISO and the pattern recording the
// same values for equal row counts, so only their time column differs.
std::string recording(const std::vector<std::string>& times)
{
    std::mt19937_64 random(8);
    std::string csv = "time,voltage,current,temperature\n";
    // The longest row tail, such as ",230.999,1.999,21.99" with its line end, takes 21 characters.
    char values[64];
    for (const std::string& time : times) {
        std::snprintf(values, sizeof values, ",%.3f,%.3f,%.2f\n", 230.0 + static_cast<double>(random() % 1000) / 1000,
                      1.5 + static_cast<double>(random() % 500) / 1000,
                      21.0 + static_cast<double>(random() % 100) / 100);
        csv += time;
        csv += values;
    }
    return csv;
}

// The caller builds the text beforehand, so only the reading is timed. A reader is used up by one
// pass, so each iteration makes a new one, and its construction counts towards the time.
void readRecording(benchmark::State& state, const std::string& csv, const CsvSettings& settings)
{
    for (auto _ : state) {
        CsvReader reader(quorvel::bench::readingOf(csv));
        MeasurementCsv rows(reader, settings);
        MeasurementRow row;
        unsigned long long sum = 0;
        while (rows.readRow(row))
            sum += row.ticks;
        benchmark::DoNotOptimize(sum);
    }
    // The count is taken from the constant, not from the rows read, so the csv passed in must hold
    // exactly fileRows rows.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fileRows));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
}

void isoRecording(benchmark::State& state)
{
    const std::string csv = recording(timeTexts(fileRows).iso);
    readRecording(state, csv, CsvSettings{});
}

void patternRecording(benchmark::State& state)
{
    const std::string csv = recording(timeTexts(fileRows).european);
    CsvSettings settings;
    std::string error;
    // Here the times follow the pattern, while isoRecording leaves the settings at their defaults.
    settings.timePattern = TimePattern::compile(europeanPattern, error);
    settings.timeFormat = TimeFormat::Iso;
    readRecording(state, csv, settings);
}

BENCHMARK(isoCells);
BENCHMARK(patternCells);
BENCHMARK(calendarLibraryCells);
BENCHMARK(isoRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(patternRecording)->Unit(benchmark::kMillisecond);

} // namespace
