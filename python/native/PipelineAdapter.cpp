#include "PipelineAdapter.h"

#include "app/Program.h"
#include "pipeline/SegmentCuts.h"
#include "pipeline/SegmentedDecimation.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <stdexcept>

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

// The first row of `rows` earlier than the one before it (or than `latest`), as an error.
void refuseOutOfOrder(const Rows& rows, bool fedAny, unsigned long long latest)
{
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
        const unsigned long long ticks = rows.ticks[row];
        if (fedAny && ticks < latest)
            throw std::invalid_argument(fmt::format(
                "times out of order: row {} is earlier than the row before it; sort the rows, or give time_jump "
                "so that a step back is a jump of the clock",
                row));
        fedAny = true;
        latest = ticks;
    }
}

// The chunks' cells, each used again once the decimation has let go of it, so that a long
// input is copied into memory already mapped.
class SpareCells {
public:
    explicit SpareCells(std::size_t quantities) : m_quantities(quantities) {}

    [[nodiscard]] std::shared_ptr<decimate::RowCells> take()
    {
        for (const std::shared_ptr<decimate::RowCells>& cells : m_cells) {
            if (cells.use_count() == 1) {
                // What the last holder did with the cells happens before they are written again.
                std::atomic_thread_fence(std::memory_order_acquire);
                cells->clear();
                return cells;
            }
        }
        m_cells.push_back(std::make_shared<decimate::RowCells>(m_quantities));
        m_cells.back()->reserve(chunkRows);
        return m_cells.back();
    }

private:
    std::size_t m_quantities;
    std::vector<std::shared_ptr<decimate::RowCells>> m_cells;
};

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

struct FilledChunk {
    std::future<void> done;
    std::shared_ptr<decimate::RowCells> cells;
    std::size_t begin = 0;
};

std::string withoutHeader(const std::string& text)
{
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

} // namespace

LivePipeline::LivePipeline(const Settings& settings, const std::vector<std::string>& quantityNames)
    : m_pipeline(pipelineSettings(settings), quantitiesNamed(quantityNames), m_text), m_checksOrder(!settings.timeJump),
      m_row(quantityNames.size())
{
    dropOutput(); // the header, which the caller knows
}

void LivePipeline::feed(const Rows& rows)
{
    if (m_checksOrder)
        refuseOutOfOrder(rows, m_fedAny, m_latest);
    decimate::MeasurementRow row;
    row.values = m_row.data();
    for (std::size_t index = rows.begin; index < rows.end; ++index) {
        for (std::size_t column = 0; column < m_row.size(); ++column)
            m_row[column] = rows.columns[column][index];
        row.ticks = rows.ticks[index];
        row.line = index + 1;
        m_pipeline.feed(row);
        m_fedAny = true;
        m_latest = row.ticks;
    }
}

bool LivePipeline::finish(bool closeLatestPeriod)
{
    const bool closed = !closeLatestPeriod || m_pipeline.closeLatestPeriod();
    m_pipeline.flush();
    return closed;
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
    // Copying the rows into chunks costs about a fifth of decimating them: with enough threads,
    // some copy the next chunks while this one hands on the last.
    const unsigned fillers = (std::max(threads, 2U) - 1) / 5;
    const unsigned workers = std::max(threads, 2U) - 1 - fillers;
    refuseOutOfOrder(rows, false, 0);
    const std::vector<decimate::Quantity> quantities = quantitiesNamed(quantityNames);
    std::ostringstream text;
    {
        decimate::SegmentedDecimation segmented(pipelineSettings(settings), quantities, text, workers,
                                                chunkRows * sizeof(double) * (1 + quantities.size()));
        SpareCells spare(quantities.size());
        std::deque<FilledChunk> filling;
        std::size_t next = rows.begin;
        const auto fillNext = [&] {
            const std::size_t end = std::min(rows.end, next + chunkRows);
            std::shared_ptr<decimate::RowCells> cells = spare.take();
            const auto copy = [&rows, cells, next, end] { fill(*cells, rows, next, end); };
            filling.push_back(
                {std::async(fillers == 0 ? std::launch::deferred : std::launch::async, copy), cells, next});
            next = end;
        };
        while (next < rows.end && filling.size() < std::max(fillers, 1U))
            fillNext();
        while (!filling.empty()) {
            filling.front().done.get();
            segmented.feed({std::move(filling.front().cells), filling.front().begin});
            filling.pop_front();
            if (next < rows.end)
                fillNext();
        }
        closed = !closeLatest || segmented.closeLatestPeriod();
        segmented.flush();
    }
    return withoutHeader(text.str());
}

std::vector<std::size_t> segmentCuts(unsigned long long period, const unsigned long long* ticks, std::size_t rows)
{
    decimate::SegmentCuts cuts(period);
    std::vector<std::size_t> warmUp(rows);
    for (std::size_t row = 0; row < rows; ++row)
        warmUp[row] = cuts.take(ticks[row]);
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
