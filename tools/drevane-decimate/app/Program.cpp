#include "app/Program.h"

#include "app/CommandLine.h"
#include "app/Progress.h"
#include "csv/InputFile.h"
#include "input/DemoSignal.h"
#include "input/MeasurementCsv.h"
#include "input/ParallelRows.h"
#include "input/ReadAhead.h"

#include <quorvel/logging/Logging.h>

#include <fmt/format.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace quorvel::drevane::decimate {
namespace {

constexpr int outputFailed = 1;
constexpr int badInput = 2;

template <typename... Args> void warn(fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(stderr, "drevane-decimate: warning: {}\n", fmt::format(format, std::forward<Args>(args)...));
}

// Starts with the place, "FILE:LINE:COLUMN: error: ...", as editors and compilers have it.
void reportAt(const std::string& place, const std::string& message)
{
    fmt::print(stderr, "{}: error: {}\n", place, message);
}

std::string location(const std::string& inputName, InputPosition position)
{
    if (position.line == 0)
        return inputName;
    if (position.column == 0)
        return fmt::format("{}:{}", inputName, position.line);
    return fmt::format("{}:{}:{}", inputName, position.line, position.column);
}

// Feeds every row through the pipeline and ends the input as the options say.
class Run {
public:
    Run(const Options& options, std::ostream& out, std::string inputName)
        : m_options(options), m_out(out), m_inputName(std::move(inputName))
    {
    }

    void setProgress(Progress* progress) { m_progress = progress; }
    std::uint64_t rowCount() const { return m_rowCount; }

    void decimate(MeasurementRows& rows)
    {
        if (m_options.pipeline.format == OutputFormat::Log)
            logging::setSinks({std::make_shared<spdlog::sinks::ostream_sink_st>(m_out)});
        DecimationPipeline pipeline(m_options.pipeline, rows.quantities(), m_out);
        MeasurementRow row;
        while (rows.readRow(row)) {
            pipeline.feed(row);
            ++m_rowCount;
        }
        clearProgress();
        // The output has failed: the rest of the run could not be written either.
        if (!m_out)
            return;
        if (m_options.closeLast && !pipeline.closeLatestPeriod())
            warn("--close-last skipped: the period that holds the latest time ends at the last "
                 "timestamp");
        pipeline.flush();
        if (pipeline.rowsOutOfOrder() != 0)
            warn("{} row{} out of time order, the first at {}; passed on as they are", pipeline.rowsOutOfOrder(),
                 pipeline.rowsOutOfOrder() == 1 ? "" : "s", location(m_inputName, {pipeline.firstLineOutOfOrder(), 0}));
    }

    void clearProgress()
    {
        if (m_progress)
            m_progress->clear();
    }

private:
    const Options& m_options;
    std::ostream& m_out;
    std::string m_inputName;
    Progress* m_progress = nullptr;
    std::uint64_t m_rowCount = 0;
};

int decimateFile(const Options& options, std::ostream& out)
{
    const std::string& path = *options.inputPath;
    std::unique_ptr<InputFile> input;
    try {
        input = std::make_unique<InputFile>(path);
    } catch (const std::system_error& error) {
        reportAt(path, "cannot open: " + error.code().message());
        return badInput;
    }

    Run run(options, out, path);
    const std::unique_ptr<Progress> progress = Progress::forInput(input->regularFileSize());
    run.setProgress(progress.get());
    const CsvReader::ReadFunction read = [&input](char* buffer, std::size_t capacity) {
        return input->read(buffer, capacity);
    };
    // A stream that is still being written shows its results before the program waits for
    // more; an output that fails ends the run there.
    const auto decimateRows = [&](auto& rows) {
        rows.setBetweenBatches([&] {
            if (progress)
                progress->update(rows.bytesRead(), run.rowCount());
            return static_cast<bool>(out.flush());
        });
        rows.start();
        run.decimate(rows);
    };
    try {
        if (options.threads > 1) {
            ParallelRows rows(read, options.pipeline.timeUnit, options.threads, options.chunkBytes);
            decimateRows(rows);
        } else {
            CsvReader reader(read);
            MeasurementCsv csv(reader, options.pipeline.timeUnit);
            ReadAhead rows(csv);
            decimateRows(rows);
        }
    } catch (const InputError& error) {
        run.clearProgress();
        reportAt(location(path, error.position()), error.what());
        return badInput;
    }
    return 0;
}

int decimateDemoSignal(const Options& options, std::ostream& out)
{
    DemoSignal demo;
    Run(options, out, "demo signal").decimate(demo);
    return 0;
}

} // namespace

int runProgram(int argc, const char* const* argv)
{
    const std::variant<Options, int> parsed = parseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);

    std::ofstream file;
    if (!options.outputPath.empty()) {
        file.open(options.outputPath, std::ios::binary | std::ios::trunc);
        if (!file) {
            reportAt(options.outputPath, std::string("cannot write: ") + std::strerror(errno));
            return outputFailed;
        }
    }
    std::ostream& out = options.outputPath.empty() ? std::cout : file;

    const int status = options.inputPath ? decimateFile(options, out) : decimateDemoSignal(options, out);
    if (!out.flush()) {
        reportAt(options.outputPath.empty() ? "standard output" : options.outputPath, "writing the output failed");
        return outputFailed;
    }
    return status;
}

} // namespace quorvel::drevane::decimate
