#include "app/Program.h"

#include "app/CommandLine.h"
#include "app/OutputFiles.h"
#include "app/Progress.h"
#include "app/RunPicture.h"
#include "app/ThreadPlan.h"
#include "csv/CompressedInput.h"
#include "csv/InputFile.h"
#include "input/ColumnSample.h"
#include "input/DemoSignal.h"
#include "input/MeasurementCsv.h"
#include "input/ParallelRows.h"
#include "input/SortedRows.h"
#include "pipeline/GroupedDecimation.h"
#include "pipeline/SegmentedDecimation.h"
#include "plot/PictureHeight.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <quorvel/logging/Logging.h>

#include <fmt/format.h>
#include <fmt/ostream.h>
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

template <typename... Args> void warn(std::ostream& messages, fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(messages, "drevane-decimate: warning: {}\n", fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args> void note(std::ostream& messages, fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(messages, "drevane-decimate: note: {}\n", fmt::format(format, std::forward<Args>(args)...));
}

// Starts with the place, "FILE:LINE:COLUMN: error: ...", as editors and compilers have it.
void reportAt(std::ostream& messages, const std::string& place, const std::string& message)
{
    fmt::print(messages, "{}: error: {}\n", place, message);
}

std::string location(const std::string& inputName, InputPosition position)
{
    if (position.line == 0)
        return inputName;
    if (position.column == 0)
        return fmt::format("{}:{}", inputName, position.line);
    return fmt::format("{}:{}:{}", inputName, position.line, position.column);
}

// The settings once the first rows have shown which columns hold text, which `read` then
// reads again; a note names what is read otherwise than the header has it.
CsvSettings sampledSettings(const Options& options, CsvReader::ReadFunction& read, std::ostream& messages)
{
    const ColumnSample sample = sampleColumns(read, options.dialect, options.csv);
    if (!sample.textColumns.empty()) {
        std::vector<std::string> names;
        for (const std::string& name : sample.textColumns)
            names.push_back(quotedForMessage(name));
        note(messages, "left out the column{} that hold{} text: {} (--columns or --exclude chooses)",
             names.size() == 1 ? "" : "s", names.size() == 1 ? "s" : "", fmt::join(names, ", "));
    }
    if (sample.namesReadAsLatin1)
        note(messages, "the header is not UTF-8: its names are read as Latin-1 (Windows-1252)");
    return sample.settings;
}

// Feeds every row through the pipeline and ends the input as the options say.
class Run {
public:
    Run(const Options& options, std::ostream& out, std::ostream& messages, std::string inputName, RunPicture* picture,
        const InputFile* input = nullptr)
        : m_options(options), m_out(out), m_messages(messages), m_inputName(std::move(inputName)), m_picture(picture),
          m_input(input), m_pauses(options.pipeline, options.maxPause)
    {
    }

    void setProgress(Progress* progress) { m_progress = progress; }
    std::uint64_t rowCount() const { return m_rowCount; }
    // More rows came out of time order than in it: the input wants sorting or grouping.
    bool looksUnordered() const { return m_unordered; }

    // Between the batches of the input: false when the output has failed.
    bool betweenBatches()
    {
        showProgress();
        return static_cast<bool>(m_out.flush());
    }

    // The rows one by one, in this thread.
    void decimate(MeasurementRows& rows)
    {
        constexpr std::uint64_t rowsBetweenProgress = 4096;
        DecimationPipeline pipeline(beginWithHeader(rows), rows.quantities(), m_out, beginPicture(rows.quantities()));
        MeasurementRow row;
        while (rows.readRow(row)) {
            m_pauses.check(row.ticks, row.line, pipeline.order());
            pipeline.feed(row);
            if (++m_rowCount % rowsBetweenProgress == 0)
                showProgress();
            // A stream that is still being written shows its results before the program waits
            // for more; an output that fails ends the run there.
            if (rows.nextRowReads() && !betweenBatches())
                break;
        }
        finish(pipeline);
    }

    // The rows read on other threads, into one pipeline in this one.
    void decimate(ParallelRows& rows)
    {
        DecimationPipeline pipeline(beginWithHeader(rows), rows.quantities(), m_out, beginPicture(rows.quantities()));
        ChunkRows chunk;
        MeasurementRow row;
        while (rows.readChunk(chunk)) {
            const std::size_t count = chunk.cells ? chunk.cells->size() : 0;
            for (std::size_t index = 0; index < count; ++index) {
                row.line = chunk.cells->line(index) + chunk.linesBefore;
                row.ticks = chunk.cells->ticks(index);
                row.values = chunk.cells->values(index);
                m_pauses.check(row.ticks, row.line, pipeline.order());
                pipeline.feed(row);
            }
            m_rowCount += count;
            showProgress();
            // A stream that is still being written shows its results before the program waits
            // for more; an output that fails ends the run there.
            if (!(chunk.inputWaits ? m_out.flush() : m_out))
                rows.stop();
        }
        finish(pipeline);
    }

    // The csv output from a pipeline on each thread, the same byte for byte.
    void decimateInSegments(CsvChunks& chunks, tbb::task_arena& arena, const ThreadPlan& plan)
    {
        // A segment takes at least about a chunk's rows, so that every thread has segments in flight.
        SegmentedDecimation segmented(beginWithHeader(chunks.timeFormat(), chunks.quantities()), chunks.quantities(),
                                      m_out, chunks.chunkBytes(), m_options.maxPause);
        segmented.start(
            arena, plan.tokens, chunks.stages(), [&chunks] { chunks.stop(); }, plan.segmentsHere);
        while (segmented.step()) {
            m_rowCount = segmented.rowsTaken();
            showProgress();
        }
        m_rowCount = segmented.rowsTaken();
        try {
            // A row the decimation refused lies before any error of the reading's.
            segmented.rethrowError();
            chunks.rethrowError();
        } catch (...) {
            // Every row before the failure is decimated and written, as one pipeline would have.
            static_cast<void>(segmented.finish(false));
            throw;
        }
        static_cast<void>(report(segmented.finish(m_options.closeLast)));
    }

    // One pipeline per series, told apart by the key column's cells, in this thread; with
    // `sort`, every row in memory sorted by time first.
    void decimateGroups(MeasurementCsv& csv, bool sort)
    {
        const std::size_t key = *csv.layout().keyColumn;
        GroupedDecimation grouped(begin(csv.timeFormat()), csv.quantities(), csv.columnNames()[key], m_out);
        const auto seriesOfRow = [&] { return grouped.seriesOf(csv.reader().field(key)); };
        if (sort) {
            SortedRows sorted(csv, seriesOfRow);
            feedGroups(grouped, sorted, [&sorted] { return sorted.tag(); });
        } else {
            feedGroups(grouped, csv, seriesOfRow);
        }
        if (report(grouped.finish(m_options.closeLast)))
            warnOfTimeJumps(grouped.jumpsBack(), grouped.jumpsForward());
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
            fmt::print(m_messages, "drevane-decimate: error: --plot {}\n", error);
        return error.empty();
    }

private:
    static const char* plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

    void showProgress()
    {
        if (m_progress)
            m_progress->update(m_input ? m_input->bytesRead() : 0, m_rowCount);
    }

    // The output is the run's, whichever pipelines make its rows: their csv header goes first.
    PipelineSettings beginWithHeader(TimeFormat timeFormat, const std::vector<Quantity>& quantities)
    {
        const PipelineSettings settings = begin(timeFormat);
        if (settings.format == OutputFormat::Csv)
            m_out << csvHeader(settings, quantities);
        return settings;
    }

    PipelineSettings beginWithHeader(const MeasurementRows& rows)
    {
        return beginWithHeader(rows.timeFormat(), rows.quantities());
    }

    PipelineSettings begin(TimeFormat timeFormat)
    {
        if (m_options.pipeline.format == OutputFormat::Log)
            logging::setSinks({std::make_shared<spdlog::sinks::ostream_sink_st>(m_out)});
        m_timeFormat = timeFormat;
        PipelineSettings settings = m_options.pipeline;
        settings.timeFormat = m_timeFormat;
        return settings;
    }

    void finish(DecimationPipeline& pipeline)
    {
        if (report(pipeline.finish(m_options.closeLast)))
            warnOfTimeJumps(pipeline.jumpsBack(), pipeline.jumpsForward());
    }

    // False when the output has failed, and the rest of the run could not be written either.
    bool report(const Finished& finished)
    {
        clearProgress();
        if (!m_out)
            return false;
        if (!finished.closed)
            warn(m_messages, "--close-last skipped: the period that holds the latest time ends at the last "
                             "timestamp");
        warnOfRowsOutOfOrder(finished.rowsOutOfOrder);
        return true;
    }

    plot::PlotData* beginPicture(const std::vector<Quantity>& quantities) const
    {
        if (!m_picture)
            return nullptr;
        plot::PlotData& data = m_picture->begin(quantities);
        const std::vector<std::string>& leftOut = data.leftOutQuantities();
        if (!leftOut.empty())
            warn(m_messages, "the picture shows the first {} quantities; left out: {} (--columns chooses which)",
                 plot::PlotData::maxPanels, fmt::join(leftOut, ", "));
        if (m_picture->height() > m_options.plotHeight)
            note(m_messages,
                 "the picture is {}x{} pixels, taller than --plot-size {}x{}, so that each of the {} panels is at "
                 "least {} pixels high",
                 m_options.plotWidth, m_picture->height(), m_options.plotWidth, m_options.plotHeight,
                 data.plottedQuantities().size(), plot::minPanelHeight);
        return &data;
    }

    template <typename SeriesOfRow>
    void feedGroups(GroupedDecimation& grouped, MeasurementRows& rows, const SeriesOfRow& seriesOfRow)
    {
        constexpr std::uint64_t batchRows = 4096;
        MeasurementRow row;
        while (rows.readRow(row)) {
            const std::uint32_t series = seriesOfRow();
            // Each series has its own periods.
            while (m_seriesPauses.size() <= series)
                m_seriesPauses.emplace_back(m_options.pipeline, m_options.maxPause);
            m_seriesPauses[series].check(row.ticks, row.line, grouped.order(series));
            grouped.feed(series, row);
            if ((++m_rowCount % batchRows == 0 || rows.nextRowReads()) && !betweenBatches())
                break;
        }
    }

    void warnOfRowsOutOfOrder(const JumpCount& outOfOrder)
    {
        if (outOfOrder.count == 0)
            return;
        const std::string first = location(m_inputName, {outOfOrder.firstLine, 0});
        m_unordered = outOfOrder.count > m_rowCount - outOfOrder.count;
        if (m_unordered)
            warn(m_messages,
                 "{} of {} rows out of time order, the first at {}: the file looks newest-first or interleaved; "
                 "--sort sorts the rows by time, --group-by COLUMN decimates interleaved series apart",
                 outOfOrder.count, m_rowCount, first);
        else
            warn(m_messages, "{} row{} out of time order, the first at {}; passed on as they are", outOfOrder.count,
                 plural(outOfOrder.count), first);
    }

    void warnOfTimeJumps(const JumpCount& back, const JumpCount& forward) const
    {
        if (back.count + forward.count == 0)
            return;
        const std::uint64_t firstLine = back.count == 0 || (forward.count != 0 && forward.firstLine < back.firstLine)
                                            ? forward.firstLine
                                            : back.firstLine;
        warn(m_messages, "{} time jump{} reported ({} back, {} forward), the first at {}; each began a new period",
             back.count + forward.count, plural(back.count + forward.count), back.count, forward.count,
             location(m_inputName, {firstLine, 0}));
    }

    const Options& m_options;
    std::ostream& m_out;
    std::ostream& m_messages;
    std::string m_inputName;
    RunPicture* m_picture;
    const InputFile* m_input;
    TimeFormat m_timeFormat = TimeFormat::Number;
    Progress* m_progress = nullptr;
    PauseLimit m_pauses;
    std::vector<PauseLimit> m_seriesPauses;
    std::uint64_t m_rowCount = 0;
    bool m_unordered = false;
};

// The status of a run that ended with `status`, once its picture is drawn.
int withPicture(const Run& run, int status)
{
    return run.writePicture() || status != 0 ? status : outputFailed;
}

int decimateFile(const Options& options, std::ostream& out, std::ostream& messages, bool showProgress,
                 RunPicture* picture)
{
    const std::string& path = *options.inputPath;
    std::unique_ptr<InputFile> input;
    try {
        input = std::make_unique<InputFile>(path);
    } catch (const std::system_error& error) {
        reportAt(messages, path, "cannot open: " + error.code().message());
        return badInput;
    }

    Run run(options, out, messages, path, picture, input.get());
    const std::unique_ptr<Progress> progress = showProgress ? Progress::forInput(input->regularFileSize()) : nullptr;
    run.setProgress(progress.get());
    CompressedInput decompressed(
        [&input](char* buffer, std::size_t capacity) { return input->read(buffer, capacity); });
    CsvReader::ReadFunction read = [&decompressed](char* buffer, std::size_t capacity) {
        return decompressed.read(buffer, capacity);
    };
    const auto warnOf = [&messages](const MeasurementRows& rows) {
        for (const std::string& warning : rows.warnings())
            warn(messages, "{}", warning);
    };
    try {
        const CsvSettings csvSettings = sampledSettings(options, read, messages);
        // A chunk size given (a test's small chunks) plans as for an input of unknown size, so that
        // the test's small input gets every thread it asks for. So does a compressed file, whose size
        // tells little of the text it holds.
        const std::optional<std::uint64_t> plannedBytes =
            options.chunkBytes != 0 || decompressed.format() != CompressedInput::Format::Plain
                ? std::nullopt
                : input->regularFileSize();
        PlannedInput planned;
        planned.bytes = plannedBytes;
        // A log's lines, a picture, time jumps and sorted rows follow the rows one by one, so they
        // come from one pipeline.
        planned.segmentable = options.pipeline.format == OutputFormat::Csv && !options.pipeline.timeJump &&
                              options.plotPath.empty() && !options.sort;
        planned.decimators = options.pipeline.policies.size();
        if (!csvSettings.groupBy.empty() || options.threads <= 1) {
            CsvReader reader(read, options.dialect);
            MeasurementCsv csv(reader, csvSettings);
            // Each row's key stays with its record, which one reader in this thread has.
            if (!csvSettings.groupBy.empty()) {
                run.decimateGroups(csv, options.sort);
            } else if (options.sort) {
                warnOf(csv);
                SortedRows sorted(csv);
                run.decimate(sorted);
            } else {
                warnOf(csv);
                run.decimate(csv);
            }
        } else {
            const std::size_t chunkBytes =
                options.chunkBytes != 0 ? options.chunkBytes : plannedChunkBytes(plannedBytes);
            InputControl control{[&input] { return input->wouldWait(); },
                                 [&input] { input->interrupt(); },
                                 input->regularFileSize().has_value(),
                                 {}};
            // A plain file's chunks are read by the threads that parse them.
            if (control.neverWaits && decompressed.format() == CompressedInput::Format::Plain)
                control.readAt = [&input](char* buffer, std::size_t capacity, std::uint64_t offset) {
                    return input->readAt(buffer, capacity, offset);
                };
            CsvChunks chunks(read, csvSettings, options.dialect, chunkBytes, std::move(control));
            planned.quantities = chunks.quantities().size();
            planned.readsNeverWait = chunks.inputNeverWaits();
            const CsvChunks::Sample first = chunks.firstChunk();
            if (first.rows != 0) {
                planned.bytesPerRow = static_cast<double>(first.bytes) / static_cast<double>(first.rows);
                // A file's ranges are cut and read in parallel; a stream's chunks are cut by the one
                // reading stage, whose cost per chunk the longer chunks then keep low.
                if (plannedBytes)
                    chunks.setChunkBytes(chunkBytesForRows(chunkBytes, *planned.bytesPerRow, planned.quantities));
            }
            if (first.rows > 1 && first.timeSpan > 0)
                planned.rowsPerPeriod = static_cast<double>(first.rows - 1) *
                                        static_cast<double>(options.pipeline.period.toInteger()) /
                                        static_cast<double>(first.timeSpan);
            const ThreadPlan plan = planThreads(options.threads, planned);
            // The thread that takes the rows and the arena's workers, no more. Its slot in the
            // arena lets it start and wait for the stages itself.
            const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, plan.threads);
            tbb::task_arena arena(static_cast<int>(plan.threads), 1);
            if (plan.segmented) {
                for (const std::string& warning : chunks.warnings())
                    warn(messages, "{}", warning);
                run.decimateInSegments(chunks, arena, plan);
            } else {
                ParallelRows rows(chunks, arena, plan.tokens);
                warnOf(rows);
                if (options.sort) {
                    SortedRows sorted(rows);
                    run.decimate(sorted);
                } else {
                    run.decimate(rows);
                }
            }
        }
    } catch (const InputError& error) {
        run.clearProgress();
        reportAt(messages, location(path, error.position()), error.what());
        return withPicture(run, badInput);
    }
    return withPicture(run, run.looksUnordered() ? badInput : 0);
}

int decimateDemoSignal(const Options& options, std::ostream& out, std::ostream& messages, RunPicture* picture)
{
    DemoSignal demo;
    Run run(options, out, messages, "demo signal", picture);
    run.decimate(demo);
    return withPicture(run, 0);
}

int run(int argc, const char* const* argv, std::ostream& standardOutput, std::ostream& messages, bool showProgress)
{
    const std::variant<Options, int> parsed = parseCommandLine(argc, argv, standardOutput, messages);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);

    // Before anything is opened for writing.
    if (const std::string refusal = outputsOverwritingEachOther(options); !refusal.empty()) {
        fmt::print(messages, "drevane-decimate: error: {}\n", refusal);
        return badInput;
    }

    // Before the output is truncated and any input read.
    std::unique_ptr<RunPicture> picture;
    if (!options.plotPath.empty()) {
        std::string error;
        picture = RunPicture::open(options, error);
        if (!picture) {
            fmt::print(messages, "drevane-decimate: error: --plot {}\n", error);
            return badInput;
        }
    }

    std::ofstream file;
    if (!options.outputPath.empty()) {
        file.open(options.outputPath, std::ios::binary | std::ios::trunc);
        if (!file) {
            reportAt(messages, options.outputPath, std::string("cannot write: ") + std::strerror(errno));
            return outputFailed;
        }
    }
    std::ostream& out = options.outputPath.empty() ? standardOutput : file;

    const int status = options.inputPath ? decimateFile(options, out, messages, showProgress, picture.get())
                                         : decimateDemoSignal(options, out, messages, picture.get());
    if (!out.flush()) {
        reportAt(messages, options.outputPath.empty() ? "standard output" : options.outputPath,
                 "writing the output failed");
        return outputFailed;
    }
    return status;
}

} // namespace

int runProgram(int argc, const char* const* argv)
{
    return run(argc, argv, std::cout, std::cerr, true);
}

int runProgram(int argc, const char* const* argv, std::ostream& standardOutput, std::ostream& messages)
{
    return run(argc, argv, standardOutput, messages, false);
}

} // namespace quorvel::drevane::decimate
