#include "pipeline/SegmentedDecimation.h"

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
                                         std::ostream& out, unsigned workers, std::size_t blockBytes)
    : m_quantities(quantities.size()),
      m_blockRows(std::max(maxWarmUp + 1, blockBytes / (sizeof(unsigned long long) * (1 + quantities.size())))),
      m_output(out, heldBytesPerPart), m_cuts(static_cast<unsigned long long>(settings.period.toInteger())),
      // Two blocks per worker keep each busy while the next is filled.
      m_blocks(2 * std::size_t{workers} + 2)
{
    for (RowBlock& block : m_blocks) {
        block.ticks.reserve(m_blockRows);
        block.values.reserve(m_blockRows * m_quantities);
        m_freeBlocks.push(&block);
    }
    for (unsigned worker = 0; worker < std::max(workers, 1U); ++worker)
        m_workers.push_back(std::make_unique<SegmentWorker>(settings, quantities, m_output, m_freeBlocks));
    takeBlock();
    m_current->opensSegment = true;
}

SegmentedDecimation::~SegmentedDecimation()
{
    // The workers stop only after the input's last block; a failure is endInput's to report.
    try {
        endInput();
    } catch (...) {
    }
}

void SegmentedDecimation::feed(const MeasurementRow& row)
{
    const bool earlier = m_fedAny && row.ticks < m_latestTicks;
    if (earlier)
        m_rowsOutOfOrder.add(row.line);
    else
        m_latestTicks = row.ticks;
    m_fedAny = true;

    const std::size_t warmUp = m_cuts.take(row.ticks);
    append(row.ticks, row.values);
    // The warm-up rows are copied from the current block; a cut they would need an earlier
    // block for waits for the next period, which nearly always comes a block later at most.
    if (warmUp != 0 && warmUp <= maxWarmUp && warmUp <= m_current->ticks.size() && m_segmentRows >= m_blockRows)
        cut(warmUp);
}

void SegmentedDecimation::append(unsigned long long ticks, const double* values)
{
    if (m_current->ticks.size() == m_blockRows)
        handOnCurrent();
    m_current->ticks.push_back(ticks);
    m_current->values.insert(m_current->values.end(), values, values + m_quantities);
    ++m_segmentRows;
}

// The segment ends with this row; the next one begins with the last `warmUp` rows.
void SegmentedDecimation::cut(std::size_t warmUp)
{
    RowBlock& ended = *m_current;
    ended.endsSegment = true;
    ++m_segment;
    takeBlock();
    m_current->opensSegment = true;
    m_current->warmUp = warmUp;
    const std::size_t first = ended.ticks.size() - warmUp;
    m_current->ticks.assign(ended.ticks.begin() + static_cast<std::ptrdiff_t>(first), ended.ticks.end());
    m_current->values.assign(ended.values.begin() + static_cast<std::ptrdiff_t>(first * m_quantities),
                             ended.values.end());
    workerOf(ended.segment).hand(&ended);
    m_segmentRows = 0;
}

void SegmentedDecimation::handOn()
{
    if (!m_ended && !m_current->ticks.empty())
        handOnCurrent();
}

// Hands the current block to its segment's worker, and takes a fresh one for the segment.
void SegmentedDecimation::handOnCurrent()
{
    workerOf(m_current->segment).hand(m_current);
    takeBlock();
}

void SegmentedDecimation::takeBlock()
{
    m_current = m_freeBlocks.pop();
    m_current->segment = m_segment;
    m_current->opensSegment = m_current->endsSegment = m_current->endsInput = m_current->closeLatestPeriod = false;
    m_current->warmUp = 0;
    m_current->ticks.clear();
    m_current->values.clear();
}

SegmentWorker& SegmentedDecimation::workerOf(std::uint64_t segment)
{
    return *m_workers[segment % m_workers.size()];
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
    m_current->endsSegment = m_current->endsInput = true;
    m_current->closeLatestPeriod = closeLatestPeriod;
    SegmentWorker& last = workerOf(m_segment);
    last.hand(m_current);
    m_current = nullptr;
    m_output.waitUntilWritten(m_segment + 1);
    m_closedLatestPeriod = last.closedLatestPeriod();
    for (const std::unique_ptr<SegmentWorker>& worker : m_workers)
        if (const std::exception_ptr error = worker->error())
            std::rethrow_exception(error);
}

} // namespace quorvel::drevane::decimate
