// The command line of drevane-decimate.
#pragma once

#include "csv/CsvSyntax.h"
#include "input/MeasurementCsv.h"
#include "pipeline/DecimationPipeline.h"
#include "pipeline/PauseLimit.h"

#include <optional>
#include <string>
#include <variant>

namespace quorvel::drevane::decimate {

struct Options {
    // None: the built-in demo signal; "-": standard input.
    std::optional<std::string> inputPath;
    // Empty: standard output.
    std::string outputPath;
    PipelineSettings pipeline;
    CsvSettings csv;
    // The delimiter none: told from the header line.
    CsvDialect dialect{std::nullopt};
    bool closeLast = false;
    // The most period boundaries that one row may close at once.
    std::uint64_t maxPause = PauseLimit::defaultMaxBoundaries;
    // The rows sorted by time, in memory, before they are decimated.
    bool sort = false;
    // As given, for the picture's title.
    std::string periodText = "1s";
    // Empty: no picture.
    std::string plotPath;
    int plotWidth = 1600;
    int plotHeight = 900;
    // The most threads that read and decimate the input, the one that takes the rows included; 1
    // reads it in one thread beside the decimation. Parsers take chunks of about chunkBytes (0:
    // as the input's size plans them).
    unsigned threads = 1;
    std::size_t chunkBytes = 0;
};

// The options, or the exit status to end with at once: 0 after --help or --version, 2 for a
// command line that is wrong (with the reason on standard error).
[[nodiscard]] std::variant<Options, int> parseCommandLine(int argc, const char* const* argv);

} // namespace quorvel::drevane::decimate
