// Inflating a gzip-compressed recording as a stream, with the two inflaters at hand: the zlib one
// and the igzip one, fed as the reader feeds them (input in windows, output in units of the
// sizes given), and the reader itself, asked for chunks of the size the parsing threads take.
#include "common/TextReading.h"
#include "csv/CompressedInput.h"

#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quorvel::drevane::decimate;

// A logger's file as the comparison with the other tools has it: a time in seconds with three
// decimals and eight slowly varying values with six, 87 bytes a row.
std::string recording()
{
    constexpr std::size_t rows = 200'000;
    std::mt19937 random(5);
    std::normal_distribution<double> step(0.0, 0.01);
    // Each value walks on from its last one by a step with a standard deviation of 0.01, so
    // neighbouring rows share their leading digits and the text compresses as slow signals do, not
    // as independent noise.
    std::vector<double> values(8, 10.0);
    std::string csv = "time,q1,q2,q3,q4,q5,q6,q7,q8\n";
    char cell[32];
    for (std::size_t row = 0; row < rows; ++row) {
        std::snprintf(cell, sizeof cell, "%.3f", 1'714'521'600.0 + static_cast<double>(row) / 1000);
        csv += cell;
        for (double& value : values) {
            value += step(random);
            std::snprintf(cell, sizeof cell, ",%.6f", value);
            csv += cell;
        }
        csv += '\n';
    }
    return csv;
}

// At zlib's default level, as the gzip tool writes it.
std::string gzipped(const std::string& text)
{
    // Zeroing the struct leaves the allocator hooks null, which makes zlib use its own.
    z_stream stream{};
    // Adding 16 to the window bits asks for a gzip header and trailer instead of the zlib ones.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings just given, so it is asked for after the init. With that
    // much room a single call with Z_FINISH can reach the end of the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

const std::string& text()
{
    static const std::string csv = recording();
    return csv;
}

const std::string& compressed()
{
    static const std::string gz = gzipped(text());
    return gz;
}

// `inflated` is the total of the last iteration alone, as the loops set it back to 0 each time. A
// loop that breaks off early leaves it short, which is reported here as an error. The rate counts
// inflated bytes, so runs with different windows and units compare directly.
void report(benchmark::State& state, std::size_t inflated)
{
    if (inflated != text().size())
        state.SkipWithError("the inflated size differs from the text's");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text().size()));
    state.counters["ratio"] = static_cast<double>(text().size()) / static_cast<double>(compressed().size());
}

// Arguments: the input window and the output unit, in KiB.
void zlibInflate(benchmark::State& state)
{
    const auto window = static_cast<std::size_t>(state.range(0)) * 1024;
    const auto unit = static_cast<std::size_t>(state.range(1)) * 1024;
    const std::string& gz = compressed();
    std::vector<char> output(unit);
    std::size_t inflated = 0;
    for (auto _ : state) {
        z_stream stream{};
        inflateInit2(&stream, 16 + MAX_WBITS);
        inflated = 0;
        std::size_t position = 0;
        int result = Z_OK;
        while (result != Z_STREAM_END) {
            // Refilled only once the window is used up: a call may also stop because the output is
            // full, and then the rest of the input must stay. With a 4 KiB window, 10000 bytes
            // would go in as 4096, 4096 and 1808.
            if (stream.avail_in == 0) {
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data() + position));
                stream.avail_in = static_cast<uInt>(std::min(window, gz.size() - position));
                position += stream.avail_in;
            }
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(unit);
            result = inflate(&stream, Z_NO_FLUSH);
            // Input that ends too early also leaves here: when inflate can neither read nor write
            // anything it returns Z_BUF_ERROR, not Z_OK.
            if (result != Z_OK && result != Z_STREAM_END)
                break;
            inflated += unit - stream.avail_out;
            benchmark::DoNotOptimize(output.data());
        }
        inflateEnd(&stream);
    }
    report(state, inflated);
}

void igzipInflate(benchmark::State& state)
{
    const auto window = static_cast<std::size_t>(state.range(0)) * 1024;
    const auto unit = static_cast<std::size_t>(state.range(1)) * 1024;
    const std::string& gz = compressed();
    std::vector<char> output(unit);
    // The igzip state holds its tables and history inside itself, so it is large and goes on the
    // heap. One serves all iterations, and it needs no counterpart to inflateEnd.
    const auto inflater = std::make_unique<inflate_state>();
    std::size_t inflated = 0;
    for (auto _ : state) {
        inflate_state& stream = *inflater;
        isal_inflate_init(&stream);
        // Has to follow the init, which sets the flag back to raw deflate. With it igzip reads the
        // gzip header and checks the trailer.
        stream.crc_flag = ISAL_GZIP;
        inflated = 0;
        std::size_t position = 0;
        while (stream.block_state != ISAL_BLOCK_FINISH) {
            if (stream.avail_in == 0) {
                stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(gz.data() + position));
                stream.avail_in = static_cast<std::uint32_t>(std::min(window, gz.size() - position));
                position += stream.avail_in;
            }
            stream.next_out = reinterpret_cast<std::uint8_t*>(output.data());
            stream.avail_out = static_cast<std::uint32_t>(unit);
            // Error codes are negative; the end of the stream shows in block_state, not in the
            // returned value.
            if (isal_inflate(&stream) < 0)
                break;
            inflated += unit - stream.avail_out;
            benchmark::DoNotOptimize(output.data());
        }
    }
    report(state, inflated);
}

// Argument: the bytes asked for at each read, in KiB.
void readerInflate(benchmark::State& state)
{
    const auto capacity = static_cast<std::size_t>(state.range(0)) * 1024;
    const std::string& gz = compressed();
    std::vector<char> output(capacity);
    std::size_t inflated = 0;
    for (auto _ : state) {
        // A new reader for each iteration, since the read function only moves forward through the
        // compressed bytes.
        CompressedInput input(quorvel::bench::readingOf(gz));
        inflated = 0;
        while (const std::size_t count = input.read(output.data(), output.size()))
            inflated += count;
        benchmark::DoNotOptimize(output.data());
    }
    report(state, inflated);
}

// The order of the pair matters: both inflate loops take range(0) as the window and range(1) as
// the unit. Three windows by five units make 15 runs for each inflater.
void windowsAndUnits(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"window_KiB", "unit_KiB"});
    for (const std::int64_t window : {4, 16, 256})
        for (const std::int64_t unit : {4, 8, 16, 32, 256})
            benchmark->Args({window, unit});
}

} // namespace

BENCHMARK(zlibInflate)->Apply(windowsAndUnits)->Unit(benchmark::kMillisecond);
BENCHMARK(igzipInflate)->Apply(windowsAndUnits)->Unit(benchmark::kMillisecond);
BENCHMARK(readerInflate)->ArgName("read_KiB")->Arg(1)->Arg(32)->Arg(1024)->Unit(benchmark::kMillisecond);
