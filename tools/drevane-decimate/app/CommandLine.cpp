#include "app/CommandLine.h"

#include "input/ParallelRows.h"
#include "text/PeriodParsing.h"
#include "text/TimeUnits.h"

#include <CLI/CLI.hpp>

#include <map>

#include <sched.h>

namespace quorvel::drevane::decimate {
namespace {

using Policy = staging::DecimatingProcessor::DecimationPolicy;

constexpr char description[] =
    "Decimates a recorded measurement by exactly the rules of the live pipeline of DrevaneLibrary:\n"
    "consecutive periods of fixed length, aligned to whole multiples of the period, each one\n"
    "reduced per quantity by the policy (NaN and missing values left out), one result at each\n"
    "period boundary. The log format shows the logging sink's lines; csv writes one row per result.";

constexpr char footer[] = R"(
Input: CSV with a header line naming the time column (any name) and the quantities, then
one row per time. The time is a non-negative decimal number in --time-unit, converted
exactly and rounded to the nearest 100 ns tick (ties away from zero). Each value is a
decimal number, inf, -inf, nan, or an empty cell for a missing value. CRLF line ends, a
UTF-8 byte-order mark and double-quoted fields are accepted. Rows out of time order are
passed on as they are, with a warning.

A period is emitted once an input time lies after its end, so the period that holds the
latest time stays open at the end of the input unless --close-last is given.

Exit status: 0 done; 2 a wrong command line or input, reported as FILE:LINE:COLUMN
(COLUMN counts CSV columns from 1); 1 the output could not be written, or another failure.

Examples:
  drevane-decimate                                 decimate the built-in demo signal
  drevane-decimate --period 500ms --policy max run.csv
  drevane-decimate -f csv --time-unit ms -o thinned.csv - < run.csv
)";

const std::map<std::string, Policy> policies{
    {"average", Policy::Average}, {"min", Policy::Min},   {"max", Policy::Max},
    {"median", Policy::Median},   {"last", Policy::Last},
};
const std::map<std::string, OutputFormat> formats{{"log", OutputFormat::Log}, {"csv", OutputFormat::Csv}};

std::map<std::string, TimeUnit> timeColumnUnits()
{
    std::map<std::string, TimeUnit> units;
    for (const TimeUnitDefinition& unit : timeUnits) {
        if (unit.suitsTimeColumn())
            units.emplace(unit.name, unit.unit);
    }
    return units;
}

// Turns one of the names into its enumerator's number, which CLI11 then stores; anything else
// is refused with the list of names.
template <typename Enum> CLI::Validator oneOf(const std::map<std::string, Enum>& choices, const std::string& names)
{
    return CLI::Validator(
        [choices, names](std::string& text) {
            const auto choice = choices.find(text);
            if (choice == choices.end())
                return "\"" + text + "\" is not one of " + names;
            text = std::to_string(static_cast<int>(choice->second));
            return std::string();
        },
        "");
}

CLI::Validator periodValidator()
{
    return CLI::Validator(
        [](const std::string& text) {
            const Parsed<long long> period = parsePeriod(text);
            return period.ok() ? std::string() : "the period \"" + text + "\" " + std::string(period.error);
        },
        "");
}

unsigned availableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof(cpus), &cpus) != 0)
        return 1;
    return static_cast<unsigned>(CPU_COUNT(&cpus));
}

} // namespace

std::variant<Options, int> parseCommandLine(int argc, const char* const* argv)
{
    Options options;
    options.threads = availableCpus();
    options.chunkBytes = ParallelRows::defaultChunkBytes;
    std::string periodText = "1s";

    CLI::App app(description, "drevane-decimate");
    app.get_formatter()->column_width(26);
    app.footer(footer);
    app.set_version_flag("--version", "drevane-decimate " DREVANE_VERSION);
    app.add_option("FILE", options.inputPath, "CSV to read; \"-\" reads standard input; none: a built-in demo signal")
        ->option_text(" ");
    app.add_option("-p,--period", periodText, "period length: a number and ns, us, ms, s or min (500ms, 1.5s)")
        ->check(periodValidator())
        ->option_text("SPAN (1s)");
    app.add_option("--policy", options.pipeline.policy, "reduction per period: average, min, max, median or last")
        ->transform(oneOf(policies, "average, min, max, median, last"))
        ->option_text("P (average)");
    app.add_option("-f,--format", options.pipeline.format, "output: log (the logging sink's lines) or csv")
        ->transform(oneOf(formats, "log, csv"))
        ->option_text("F (log)");
    app.add_option("-o,--output", options.outputPath, "file to write instead of standard output")->option_text("FILE");
    app.add_option("--time-unit", options.pipeline.timeUnit, "unit of the input's time column: ns, us, ms or s")
        ->transform(oneOf(timeColumnUnits(), "ns, us, ms, s"))
        ->option_text("U (s)");
    app.add_flag("--close-last", options.closeLast,
                 "at the end also close the period that holds the latest time\n"
                 "(one item without values one tick after its end)");
    app.add_option("--threads", options.threads, "threads that read the input; 1: one beside the decimation")
        ->check(CLI::Range(1U, 1024U))
        ->option_text("N (CPUs available)");
    // Small chunks put chunk edges everywhere in a test's input.
    app.add_option("--chunk-bytes", options.chunkBytes)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
        ->group("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : 2;
    }
    options.pipeline.period = utilities::Timespan::fromInteger(parsePeriod(periodText).value);
    return options;
}

} // namespace quorvel::drevane::decimate
