#include "pipeline/SegmentedDecimation.h"

#include "csv/InputError.h"
#include "pipeline/SegmentWorker.h"

#include <algorithm>

namespace quorvel::drevane::decimate {
namespace {

// Cuts need no more warm-up rows than this; nearly always they need one or two.
constexpr std::size_t maxWarmUp = 32;
// A part that holds this much waits for its turn to write.
constexpr std::size_t heldBytesPerPart = 1024 * 1024;

} // namespace

SegmentedDecimation::SegmentedDecimation(const PipelineSettings& settings, const std::vector<Quantity>& quantities,
                                         std::ostream& out, unsigned workers, std::size_t segmentBytes)
    : m_minSegmentRows(segmentBytes / (sizeof(double) * (1 + quantities.size()))), m_output(out, heldBytesPerPart),
      m_clockShift(clockShift(settings)), m_cuts(static_cast<unsigned long long>(settings.period.toInteger())),
      // A segment takes a block or two: three per worker keep each busy while the next chunk is cut.
      m_blocks(3 * std::size_t{workers} + 2)
{
    for (RowBlock& block : m_blocks)
        m_freeBlocks.push(&block);
    for (unsigned worker = 0; worker < std::max(workers, 1U); ++worker)
        m_workers.push_back(std::make_unique<SegmentWorker>(settings, quantities, m_output, m_freeBlocks));
    m_worker = m_workers.front().get();
}

SegmentedDecimation::~SegmentedDecimation()
{
    // The workers stop only after the input's last block; a failure is endInput's to report.
    try {
        endInput();
    } catch (...) {
    }
}

void SegmentedDecimation::feed(const ChunkRows& rows)
{
    countOutOfOrder(rows);
    const RowCells& cells = *rows.cells;
    m_begin = 0;
    for (std::size_t row = 0; row < cells.size(); ++row) {
        unsigned long long ticks = 0;
        try {
            ticks = shiftedTicks(cells.ticks(row), m_clockShift, rows.linesBefore + cells.line(row));
        } catch (const InputError&) {
            // The rows before it are decimated and written, as one pipeline would have.
            handOn(rows, row, false);
            throw;
        }
        const std::size_t warmUp = m_cuts.take(ticks);
        ++m_segmentRows;
        // The next segment's first block holds its warm-up rows, so they must lie in this chunk;
        // a cut that needs an earlier chunk's rows waits for the next period.
        if (warmUp != 0 && warmUp <= maxWarmUp && warmUp <= row + 1 && m_segmentRows >= m_minSegmentRows) {
            handOn(rows, row + 1, true);
            open(row + 1 - warmUp, warmUp);
        }
    }
    handOn(rows, cells.size(), false);
}

void SegmentedDecimation::countOutOfOrder(const ChunkRows& rows)
{
    const RowCells& cells = *rows.cells;
    for (std::size_t row = 0; row < cells.size(); ++row) {
        const unsigned long long ticks = cells.ticks(row);
        if (m_fedAny && ticks < m_latestTicks)
            m_rowsOutOfOrder.add(cells.line(row) + rows.linesBefore);
        else
            m_latestTicks = ticks;
        m_fedAny = true;
    }
}

// Hands the rows up to `end` on to their segment's worker.
void SegmentedDecimation::handOn(const ChunkRows& rows, std::size_t end, bool endsSegment)
{
    if (end == m_begin && !endsSegment && !m_opening)
        return;
    RowBlock& block = takeBlock();
    block.cells = rows.cells;
    block.begin = m_begin;
    block.end = end;
    block.opensSegment = std::exchange(m_opening, false);
    block.warmUp = m_warmUp;
    block.endsSegment = endsSegment;
    m_worker->hand(&block);
    m_begin = end;
}

// The next segment begins at `begin` with `warmUp` rows that the last one ended with.
void SegmentedDecimation::open(std::size_t begin, std::size_t warmUp)
{
    ++m_segment;
    m_worker = &leastBusyWorker();
    m_begin = begin;
    m_opening = true;
    m_warmUp = warmUp;
    m_segmentRows = 0;
}

RowBlock& SegmentedDecimation::takeBlock()
{
    RowBlock& block = *m_freeBlocks.pop();
    block.segment = m_segment;
    block.endsInput = block.closeLatestPeriod = false;
    return block;
}

// The worker with the fewest rows still to decimate takes the next segment.
SegmentWorker& SegmentedDecimation::leastBusyWorker() const
{
    SegmentWorker* chosen = m_workers.front().get();
    std::size_t fewest = chosen->queuedBlocks();
    for (const std::unique_ptr<SegmentWorker>& worker : m_workers) {
        if (const std::size_t queued = worker->queuedBlocks(); queued < fewest) {
            chosen = worker.get();
            fewest = queued;
        }
    }
    return *chosen;
}

bool SegmentedDecimation::closeLatestPeriod()
{
    endInput(true);
    return m_closedLatestPeriod;
}

void SegmentedDecimation::endInput(bool closeLatestPeriod)
{
    if (m_ended)
        return;
    m_ended = true;
    RowBlock& last = takeBlock();
    last.cells.reset();
    last.begin = last.end = 0;
    last.opensSegment = std::exchange(m_opening, false);
    last.warmUp = m_warmUp;
    last.endsSegment = last.endsInput = true;
    last.closeLatestPeriod = closeLatestPeriod;
    m_worker->hand(&last);
    m_output.waitUntilWritten(m_segment + 1);
    m_closedLatestPeriod = m_worker->closedLatestPeriod();
    for (const std::unique_ptr<SegmentWorker>& worker : m_workers)
        if (const std::exception_ptr error = worker->error())
            std::rethrow_exception(error);
}

} // namespace quorvel::drevane::decimate
