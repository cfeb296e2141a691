// Reading CSV records from memory, and cutting the same bytes into chunks of whole records (as a
// stream is, every byte looked at in turn) or into ranges (as a file is, a look at each cut), on
// inputs shaped as recordings are: plain numbers, ISO times, and quoted fields with line ends.
#include "common/TextReading.h"
#include "csv/CsvReader.h"
#include "csv/RecordChunks.h"
#include "csv/RecordRanges.h"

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

// A logger's file: a time and eight values of four decimals.
std::string makePlainRecording()
{
    std::mt19937 random(3);
    std::string csv = "time,a,b,c,d,e,f,g,h\n";
    char cell[32];
    for (std::size_t row = 0; row < rows; ++row) {
        csv += std::to_string(1'700'000'000'000 + row * 20);
        for (int column = 0; column < 8; ++column) {
            std::snprintf(cell, sizeof cell, ",%.4f", static_cast<double>(random() % 2'000'000) / 1e4 - 100);
            csv += cell;
        }
        csv += '\n';
    }
    return csv;
}

// An export that quotes every text field, some with a comma or a line end inside.
std::string makeQuotedRecording()
{
    std::mt19937 random(4);
    std::string csv = "\"time\";\"note\";\"value\"\r\n";
    for (std::size_t row = 0; row < rows; ++row) {
        csv += "\"2025-06-01T08:" + std::to_string(10 + row % 50) + ":00.020Z\";";
        csv += random() % 8 == 0 ? "\"two\r\nlines\";" : "\"a, b\";";
        csv += std::to_string(random() % 100'000) + "\r\n";
    }
    return csv;
}

// Each made once, when a benchmark first reads it.
const std::string& plainRecording()
{
    static const std::string csv = makePlainRecording();
    return csv;
}
const std::string& quotedRecording()
{
    static const std::string csv = makeQuotedRecording();
    return csv;
}
using Recording = const std::string& (*)();

void readRecords(benchmark::State& state, Recording recording)
{
    const std::string& csv = recording();
    for (auto _ : state) {
        CsvReader reader(readingOf(csv), CsvDialect(std::nullopt));
        std::size_t fields = 0;
        while (reader.readRecord())
            fields += reader.fieldCount();
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
}

void cutChunks(benchmark::State& state, Recording recording)
{
    const std::string& csv = recording();
    for (auto _ : state) {
        RecordChunks chunks(readingOf(csv), 64 * 1024, CsvDialect(std::nullopt));
        RecordChunks::Chunk chunk;
        std::size_t count = 0;
        while (chunks.next(chunk))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
}

// What the reading stage does with a file: the bytes are read later, by the ranges' parsers.
void cutRanges(benchmark::State& state, Recording recording)
{
    const std::string& csv = recording();
    const ReadAtFunction readAt = [&csv](char* buffer, std::size_t capacity, std::uint64_t offset) {
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(offset), csv.size());
        const std::size_t count = std::min(capacity, csv.size() - from);
        std::memcpy(buffer, csv.data() + from, count);
        return count;
    };
    for (auto _ : state) {
        std::size_t count = 0;
        for (LineStart cut = lineStartFrom(readAt, 1); !cut.inputEnded; ++count)
            cut = lineStartFrom(readAt, cut.offset + 64 * 1024);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
}

BENCHMARK_CAPTURE(readRecords, plain, plainRecording)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRecords, quoted, quotedRecording)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cutChunks, plain, plainRecording)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cutChunks, quoted, quotedRecording)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cutRanges, plain, plainRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cutRanges, quoted, quotedRecording)->Unit(benchmark::kMicrosecond);

} // namespace
