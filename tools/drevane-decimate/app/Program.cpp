#include "app/Program.h"

#include "app/CommandLine.h"
#include "app/Progress.h"
#include "app/RunPicture.h"
#include "csv/CompressedInput.h"
#include "csv/InputFile.h"
#include "input/DemoSignal.h"
#include "input/MeasurementCsv.h"
#include "input/ParallelRows.h"
#include "input/ReadAhead.h"

#include <quorvel/logging/Logging.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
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
    Run(const Options& options, std::ostream& out, std::string inputName, RunPicture* picture)
        : m_options(options), m_out(out), m_inputName(std::move(inputName)), m_picture(picture)
    {
    }

    void setProgress(Progress* progress) { m_progress = progress; }
    std::uint64_t rowCount() const { return m_rowCount; }

    void decimate(MeasurementRows& rows)
    {
        if (m_options.pipeline.format == OutputFormat::Log)
            logging::setSinks({std::make_shared<spdlog::sinks::ostream_sink_st>(m_out)});
        PipelineSettings settings = m_options.pipeline;
        settings.timeFormat = rows.timeFormat();
        m_timeFormat = rows.timeFormat();
        DecimationPipeline pipeline(settings, rows.quantities(), m_out, beginPicture(rows.quantities()));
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
        const JumpCount& outOfOrder = pipeline.rowsOutOfOrder();
        if (outOfOrder.count != 0)
            warn("{} row{} out of time order, the first at {}; passed on as they are", outOfOrder.count,
                 plural(outOfOrder.count), location(m_inputName, {outOfOrder.firstLine, 0}));
        warnOfTimeJumps(pipeline.jumpsBack(), pipeline.jumpsForward());
    }

    void clearProgress()
    {
        if (m_progress)
            m_progress->clear();
    }

    // Draws what was decimated, even of an input that failed part of the way. False when the
    // picture could not be written.
    bool writePicture() const
    {
        if (!m_picture)
            return true;
        const std::string error = m_picture->write(m_inputName == "-" ? "standard input" : m_inputName, m_timeFormat);
        if (!error.empty())
            fmt::print(stderr, "drevane-decimate: error: --plot {}\n", error);
        return error.empty();
    }

private:
    static const char* plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

    plot::PlotData* beginPicture(const std::vector<Quantity>& quantities) const
    {
        if (!m_picture)
            return nullptr;
        plot::PlotData& data = m_picture->begin(quantities);
        const std::vector<std::string>& leftOut = data.leftOutQuantities();
        if (!leftOut.empty())
            warn("the picture shows the first {} quantities; left out: {} (--columns chooses which)",
                 plot::PlotData::maxPanels, fmt::join(leftOut, ", "));
        return &data;
    }

    void warnOfTimeJumps(const JumpCount& back, const JumpCount& forward) const
    {
        if (back.count + forward.count == 0)
            return;
        const std::uint64_t firstLine = back.count == 0 || (forward.count != 0 && forward.firstLine < back.firstLine)
                                            ? forward.firstLine
                                            : back.firstLine;
        warn("{} time jump{} reported ({} back, {} forward), the first at {}; each began a new period",
             back.count + forward.count, plural(back.count + forward.count), back.count, forward.count,
             location(m_inputName, {firstLine, 0}));
    }

    const Options& m_options;
    std::ostream& m_out;
    std::string m_inputName;
    RunPicture* m_picture;
    TimeFormat m_timeFormat = TimeFormat::Number;
    Progress* m_progress = nullptr;
    std::uint64_t m_rowCount = 0;
};

// The status of a run that ended with `status`, once its picture is drawn.
int withPicture(const Run& run, int status)
{
    return run.writePicture() || status != 0 ? status : outputFailed;
}

int decimateFile(const Options& options, std::ostream& out, RunPicture* picture)
{
    const std::string& path = *options.inputPath;
    std::unique_ptr<InputFile> input;
    try {
        input = std::make_unique<InputFile>(path);
    } catch (const std::system_error& error) {
        reportAt(path, "cannot open: " + error.code().message());
        return badInput;
    }

    Run run(options, out, path, picture);
    const std::unique_ptr<Progress> progress = Progress::forInput(input->regularFileSize());
    run.setProgress(progress.get());
    CompressedInput decompressed(
        [&input](char* buffer, std::size_t capacity) { return input->read(buffer, capacity); });
    const CsvReader::ReadFunction read = [&decompressed](char* buffer, std::size_t capacity) {
        return decompressed.read(buffer, capacity);
    };
    const auto sourceBytes = [&decompressed] { return decompressed.sourceBytesRead(); };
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
            ParallelRows rows(read, options.csv, options.delimiter, options.threads, options.chunkBytes);
            rows.setSourceBytes(sourceBytes);
            decimateRows(rows);
        } else {
            CsvReader reader(read, options.delimiter);
            reader.setSourceBytes(sourceBytes);
            MeasurementCsv csv(reader, options.csv);
            ReadAhead rows(csv);
            decimateRows(rows);
        }
    } catch (const InputError& error) {
        run.clearProgress();
        reportAt(location(path, error.position()), error.what());
        return withPicture(run, badInput);
    }
    return withPicture(run, 0);
}

int decimateDemoSignal(const Options& options, std::ostream& out, RunPicture* picture)
{
    DemoSignal demo;
    Run run(options, out, "demo signal", picture);
    run.decimate(demo);
    return withPicture(run, 0);
}

} // namespace

int runProgram(int argc, const char* const* argv)
{
    const std::variant<Options, int> parsed = parseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);

    // Before the output is truncated and any input read.
    std::unique_ptr<RunPicture> picture;
    if (!options.plotPath.empty()) {
        std::string error;
        picture = RunPicture::open(options, error);
        if (!picture) {
            fmt::print(stderr, "drevane-decimate: error: --plot {}\n", error);
            return badInput;
        }
    }

    std::ofstream file;
    if (!options.outputPath.empty()) {
        file.open(options.outputPath, std::ios::binary | std::ios::trunc);
        if (!file) {
            reportAt(options.outputPath, std::string("cannot write: ") + std::strerror(errno));
            return outputFailed;
        }
    }
    std::ostream& out = options.outputPath.empty() ? std::cout : file;

    const int status =
        options.inputPath ? decimateFile(options, out, picture.get()) : decimateDemoSignal(options, out, picture.get());
    if (!out.flush()) {
        reportAt(options.outputPath.empty() ? "standard output" : options.outputPath, "writing the output failed");
        return outputFailed;
    }
    return status;
}

} // namespace quorvel::drevane::decimate
