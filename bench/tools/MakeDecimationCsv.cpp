// Writes the input of the end-to-end comparisons: a header "time,q1,...,qN", then one row every
// 1/rate seconds (about, with uneven times) with N measured values. The same options give the same
// file on every run.
#include "text/CivilTime.h"
#include "text/IsoTime.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/os.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace {

enum class ValueFormat { Full, Fixed, Short };
enum class TimeUnit { Milliseconds, Seconds, Iso };

// The initial values are the defaults of the command line: main binds the options straight to
// these fields, and a field whose option is absent keeps its value. The defaults give 1000 ticks a
// second at 1000 rows a second, so one tick a row.
struct Shape {
    std::uint64_t rows = 0;
    unsigned quantities = 8;
    ValueFormat valueFormat = ValueFormat::Fixed;
    int decimals = 6;
    double emptyFraction = 0.0;
    TimeUnit timeUnit = TimeUnit::Seconds;
    // Used only for times in seconds, where it also sets the length of a tick: 3 digits make it a
    // millisecond, 9 a nanosecond.
    int timeDecimals = 3;
    bool irregular = false;
    unsigned rate = 1000;
    std::uint64_t start = 1'714'521'600; // 2024-05-01T00:00:00Z, the first ISO time in Unix seconds
    std::uint64_t pauseAfter = 0;        // rows before the pause; none without
    std::uint64_t pauseSeconds = 0;
};

// Times are counted in ticks, the smallest step the time column can show.
std::uint64_t ticksPerSecond(const Shape& shape)
{
    // Both other units show whole milliseconds, so timeDecimals has no say here.
    if (shape.timeUnit != TimeUnit::Seconds)
        return 1000;
    // The power of ten is built in integers and stays exact: 6 decimals give 1'000'000 ticks.
    std::uint64_t ticks = 1;
    for (int digit = 0; digit < shape.timeDecimals; ++digit)
        ticks *= 10;
    return ticks;
}

// Ticks count from the first row, which is 0. Only ISO times add shape.start; the two numeric
// forms begin at zero.
void printTime(fmt::ostream& out, const Shape& shape, std::uint64_t ticks)
{
    const std::uint64_t perSecond = ticksPerSecond(shape);
    if (shape.timeUnit == TimeUnit::Iso) {
        // As a logger writes them, always with milliseconds: the whole second, then ".fffZ".
        namespace civil = quorvel::drevane::decimate;
        // With the default start, 1500 ticks at 1000 a second give second 1'714'521'601 and a
        // remainder of 500, printed as 2024-05-01T00:00:01.500Z.
        const std::uint64_t second = shape.start + ticks / perSecond;
        std::string text;
        // civil::ticksPerSecond is the library's own unit, not the result of the function of the
        // same name above, and unixEpochTicks moves the Unix second to the library's epoch. Mixing
        // the two units would give wrong dates.
        civil::appendIsoTime(text, civil::unixEpochTicks + second * civil::ticksPerSecond);
        // Takes off the closing Z, which has to follow the fraction.
        text.pop_back();
        out.print("{}.{:03}Z", text, ticks % perSecond);
    } else if (shape.timeUnit == TimeUnit::Milliseconds)
        out.print("{}", ticks);
    else
        out.print("{}.{:0{}}", ticks / perSecond, ticks % perSecond, shape.timeDecimals);
}

// Each form writes the comma before its value, so a row needs no separator logic, and an empty
// cell is that comma alone. Full keeps enough digits to read the same double back.
void printValue(fmt::ostream& out, const Shape& shape, double value)
{
    switch (shape.valueFormat) {
    case ValueFormat::Full:
        out.print(",{:.17g}", value);
        break;
    case ValueFormat::Fixed:
        out.print(",{:.{}f}", value, shape.decimals);
        break;
    case ValueFormat::Short:
        out.print(",{:.6g}", value);
        break;
    }
}

// Failures to open or write the file leave as exceptions, which main turns into a message and an
// exit code.
void write(const Shape& shape, const std::string& path)
{
    auto out = fmt::output_file(path);
    out.print("time");
    for (unsigned q = 1; q <= shape.quantities; ++q)
        out.print(",q{}", q);
    out.print("\n");

    // Separate streams, so that leaving cells empty or spacing the times unevenly keeps the values.
    std::mt19937_64 valueGenerator(1);
    std::mt19937_64 emptyGenerator(2);
    std::mt19937_64 timeGenerator(3);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::bernoulli_distribution empty(shape.emptyFraction);
    // Exact and at least 1, because main has refused rates that do not divide the ticks. At 1000
    // ticks and 250 rows a second it is 4, and uneven steps then run from 1 to 7, which average 4.
    const std::uint64_t spacing = ticksPerSecond(shape) / shape.rate;
    // Uneven steps average the spacing and never repeat a time.
    std::uniform_int_distribution<std::uint64_t> step(1, 2 * spacing - 1);

    std::uint64_t ticks = 0;
    for (std::uint64_t row = 0; row < shape.rows; ++row) {
        printTime(out, shape, ticks);
        for (unsigned q = 1; q <= shape.quantities; ++q) {
            // The noise is drawn before the cell may be left empty, so an emptied cell still uses
            // up its draw and the later values stay the same. Higher columns swing faster: q1
            // takes about 62'800 rows for a full wave, q8 about 7'850.
            const double value = 20.0 + 5.0 * std::sin(static_cast<double>(row) * 1e-4 * q) + noise(valueGenerator);
            if (empty(emptyGenerator))
                out.print(",");
            else
                printValue(out, shape, value);
        }
        out.print("\n");
        ticks += shape.irregular ? step(timeGenerator) : spacing;
        // Row counts from 0, so a pause after 3 rows is added once row 2 is written, on top of the
        // ordinary step. The default of 0 matches no row.
        if (row + 1 == shape.pauseAfter)
            ticks += shape.pauseSeconds * ticksPerSecond(shape);
    }
    // Closing writes out what is still buffered while an error can still be thrown to the caller.
    out.close();
}

} // namespace

// Returns 2 for options that do not fit together and 1 when writing fails; errors in a single
// option end in CLI11_PARSE with the library's own code.
int main(int argc, char** argv)
{
    Shape shape;
    std::string path;
    CLI::App app("Writes a CSV of measured values, 1 ms apart by default, for the decimation benchmarks.");
    app.add_option("rows", shape.rows, "number of rows")
        ->required()
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{10'000'000'000}));
    app.add_option("file", path, "the CSV file to write")->required();
    app.add_option("-q,--quantities", shape.quantities, "number of quantity columns")->check(CLI::Range(1u, 1000u));
    app.add_option("--values", shape.valueFormat,
                   "full: 17 significant digits; fixed: --decimals digits after the point; short: 6 significant digits")
        ->transform(CLI::CheckedTransformer(std::map<std::string, ValueFormat>{
            {"full", ValueFormat::Full}, {"fixed", ValueFormat::Fixed}, {"short", ValueFormat::Short}}));
    app.add_option("--decimals", shape.decimals, "digits after the point of fixed values")->check(CLI::Range(0, 17));
    app.add_option("--empty", shape.emptyFraction, "fraction of the value cells left empty")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--time-unit", shape.timeUnit,
                   "ms: whole milliseconds; s: seconds with --time-decimals digits; iso: ISO 8601 UTC times with "
                   "milliseconds (2024-05-01T00:00:00.001Z) from --start")
        ->transform(CLI::CheckedTransformer(std::map<std::string, TimeUnit>{
            {"ms", TimeUnit::Milliseconds}, {"s", TimeUnit::Seconds}, {"iso", TimeUnit::Iso}}));
    app.add_option("--time-decimals", shape.timeDecimals, "digits after the point of times in seconds")
        ->check(CLI::Range(3, 9));
    // The upper limit is the most ticks a second can have, at 9 time decimals. Whether the rate
    // divides the ticks depends on other options, so it is checked after parsing.
    app.add_option("--rate", shape.rate, "rows per second; it divides the ticks of a second")
        ->check(CLI::Range(1u, 1'000'000'000u));
    app.add_option("--start", shape.start, "the first ISO time, in seconds from 1970-01-01T00:00:00Z");
    app.add_option("--pause-after", shape.pauseAfter, "rows before a pause in the recording");
    app.add_option("--pause", shape.pauseSeconds, "seconds the pause lasts, besides the step of one row");
    app.add_flag("--irregular", shape.irregular,
                 "space the rows unevenly, between one tick and twice the even step less one tick");
    CLI11_PARSE(app, argc, argv);

    // A rate of 300 leaves 100 of 1000 ticks over, and rounding the step down to 3 would make the
    // rows run too fast. A rate above the ticks also leaves a remainder, so the spacing cannot
    // become 0.
    if (ticksPerSecond(shape) % shape.rate != 0) {
        fmt::print(stderr, "drevane-bench-csv: --rate {} does not divide the {} ticks of a second\n", shape.rate,
                   ticksPerSecond(shape));
        return 2;
    }
    // At one tick a row the uneven steps could only be 1, the same as even ones. The default rate
    // and time decimals are such a case, so --irregular needs a lower rate or more decimals.
    if (shape.irregular && ticksPerSecond(shape) == shape.rate) {
        fmt::print(stderr, "drevane-bench-csv: uneven times need a finer time than one tick a row\n");
        return 2;
    }
    try {
        write(shape, path);
    } catch (const std::exception& error) {
        fmt::print(stderr, "drevane-bench-csv: cannot write {}: {}\n", path, error.what());
        return 1;
    }
    return 0;
}
