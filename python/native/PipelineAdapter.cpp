#include "PipelineAdapter.h"

#include "RecycledCells.h"
#include "app/Program.h"
#include "csv/InputError.h"
#include "pipeline/SegmentCuts.h"
#include "pipeline/SegmentedDecimation.h"

#include <fmt/format.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace quorvel::drevane::python {
namespace {

// Rows handed to the segmented decimation at a time, as a chunk of parsed input would be.
constexpr std::size_t chunkRows = 8192;

std::vector<decimate::Quantity> quantitiesNamed(const std::vector<std::string>& names)
{
    std::vector<decimate::Quantity> quantities;
    for (const std::string& name : names)
        quantities.push_back({name, staging::MeasuredQuantity::registerType(QString::fromStdString(name))});
    return quantities;
}

decimate::PipelineSettings pipelineSettings(const Settings& settings)
{
    decimate::PipelineSettings pipeline;
    pipeline.period = utilities::Timespan::fromInteger(static_cast<long long>(settings.period));
    pipeline.policies = settings.policies;
    pipeline.format = decimate::OutputFormat::Csv;
    pipeline.timeUnit = settings.timeUnit;
    pipeline.gaps = settings.gaps;
    if (settings.timeJump)
        pipeline.timeJump = utilities::Timespan::fromInteger(static_cast<long long>(*settings.timeJump));
    return pipeline;
}

// `order` once it has taken `rows`; the first row earlier than the one before it, as an error.
decimate::TimeOrder refuseOutOfOrder(const Rows& rows, decimate::TimeOrder order)
{
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
        if (!order.take(rows.ticks[row], row + 1))
            throw std::invalid_argument(fmt::format(
                "times out of order: row {} is earlier than the row before it; sort the rows, or give time_jump "
                "so that a step back is a jump of the clock",
                row));
    }
    return order;
}

// A row the decimation refused, with the options named as the package names them.
[[noreturn]] void refuseRow(const decimate::InputError& error)
{
    std::string message = error.what();
    for (const auto& [option, name] : {std::pair<std::string_view, std::string_view>{"--max-pause", "max_pause"},
                                       {"--time-jump SPAN", "time_jump=SPAN"}}) {
        if (const std::size_t at = message.find(option); at != std::string::npos)
            message.replace(at, option.size(), name);
    }
    throw std::invalid_argument(fmt::format("row {}: {}", error.position().line - 1, message));
}

// Each row's pause checked by `pauses`, counting lines from the first row, after the rows that
// `order` has taken; the rows are taken into it as the pipeline takes them (on UTC, the package's
// only clock, the rows' times are the decimators'), a step back with a time-jump span beginning
// it anew.
void refuseLongPauses(decimate::PauseLimit& pauses, const Rows& rows, decimate::TimeOrder order, bool timeJump)
{
    try {
        for (std::size_t row = rows.begin; row < rows.end; ++row) {
            pauses.check(rows.ticks[row], row + 1, order);
            if (timeJump && order.any() && rows.ticks[row] < order.latest())
                order.restart();
            order.take(rows.ticks[row], row + 1);
        }
    } catch (const decimate::InputError& error) {
        refuseRow(error);
    }
}

// Rows from `begin` to `end` into `cells`, their lines counted from the first.
void fill(decimate::RowCells& cells, const Rows& rows, std::size_t begin, std::size_t end)
{
    std::vector<double> values(rows.columns.size());
    for (std::size_t row = begin; row < end; ++row) {
        for (std::size_t column = 0; column < values.size(); ++column)
            values[column] = rows.columns[column][row];
        cells.append(row - begin + 1, rows.ticks[row], values);
    }
}

// Rows that become one chunk.
struct RowRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

} // namespace

LivePipeline::LivePipeline(const Settings& settings, const std::vector<std::string>& quantityNames)
    : m_settings(settings), m_pipeline(pipelineSettings(settings), quantitiesNamed(quantityNames), m_text),
      m_pauses(pipelineSettings(settings), settings.maxPause), m_checksOrder(!settings.timeJump),
      m_row(quantityNames.size())
{
}

void LivePipeline::feed(const Rows& rows)
{
    // The rows are refused whole: neither their order nor their pauses are taken until both pass.
    const decimate::TimeOrder order = m_checksOrder ? refuseOutOfOrder(rows, m_order) : m_order;
    decimate::PauseLimit pauses = m_pauses;
    refuseLongPauses(pauses, rows, m_pipeline.order(), !m_checksOrder);
    m_order = order;
    m_pauses = pauses;
    decimate::MeasurementRow row;
    row.values = m_row.data();
    for (std::size_t index = rows.begin; index < rows.end; ++index) {
        for (std::size_t column = 0; column < m_row.size(); ++column)
            m_row[column] = rows.columns[column][index];
        row.ticks = rows.ticks[index];
        row.line = index + 1;
        m_pipeline.feed(row);
    }
}

void LivePipeline::timeJump()
{
    m_pipeline.restart();
    m_pauses = decimate::PauseLimit(pipelineSettings(m_settings), m_settings.maxPause);
}

bool LivePipeline::finish(bool closeLatestPeriod)
{
    return m_pipeline.finish(closeLatestPeriod).closed;
}

std::string LivePipeline::takeText()
{
    std::string text = m_text.str();
    dropOutput();
    return text;
}

std::string decimateInSegments(const Settings& settings, const std::vector<std::string>& quantityNames,
                               const Rows& rows, unsigned threads, bool closeLatest, bool& closed)
{
    static_cast<void>(refuseOutOfOrder(rows, {}));
    const std::vector<decimate::Quantity> quantities = quantitiesNamed(quantityNames);
    RecycledCells storage(quantities.size());
    std::atomic<bool> stopped{false};
    std::size_t next = rows.begin;
    // The threads work on the stages; this one, in a slot of its own, starts them and waits for
    // them, so that it takes no thread's place.
    const int arenaSlots = static_cast<int>(std::max(threads, 1U)) + 1;
    const tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(arenaSlots));
    tbb::task_arena arena(arenaSlots, 1);
    std::ostringstream text;
    decimate::SegmentedDecimation segmented(pipelineSettings(settings), quantities, text,
                                            chunkRows * sizeof(double) * (1 + quantities.size()), settings.maxPause);
    auto ranges = tbb::make_filter<void, RowRange>(tbb::filter_mode::serial_in_order, [&](tbb::flow_control& control) {
        if (next == rows.end || stopped.load(std::memory_order_relaxed)) {
            control.stop();
            return RowRange{};
        }
        const RowRange range{next, std::min(rows.end, next + chunkRows)};
        next = range.end;
        return range;
    });
    // The rows copied into chunks on any of the threads.
    auto chunks = tbb::make_filter<RowRange, decimate::ChunkRows>(tbb::filter_mode::parallel, [&](RowRange range) {
        std::shared_ptr<decimate::RowCells> cells = storage.take();
        cells->reserve(range.end - range.begin);
        fill(*cells, rows, range.begin, range.end);
        return decimate::ChunkRows{std::move(cells), range.begin};
    });
    segmented.start(arena, 2 * std::size_t{threads}, std::move(ranges) & std::move(chunks),
                    [&stopped] { stopped = true; });
    while (segmented.step()) {
    }
    try {
        segmented.rethrowError();
    } catch (const decimate::InputError& error) {
        refuseRow(error);
    }
    closed = segmented.finish(closeLatest).closed;
    return text.str();
}

std::vector<std::size_t> segmentCuts(unsigned long long period, const unsigned long long* ticks, std::size_t rows)
{
    decimate::SegmentCuts cuts(period);
    std::vector<std::size_t> warmUp(rows);
    for (std::size_t row = 0; row < rows; ++row)
        warmUp[row] = cuts.take(ticks[row], row + 1);
    return warmUp;
}

ProgramRun runProgram(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"drevane-decimate"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::ostringstream output;
    std::ostringstream messages;
    ProgramRun run;
    run.status = decimate::runProgram(static_cast<int>(argv.size()), argv.data(), output, messages);
    run.output = output.str();
    run.messages = messages.str();
    return run;
}

} // namespace quorvel::drevane::python
