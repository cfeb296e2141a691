// The csv decimation of one input on several threads. The rows are cut into segments where
// fresh decimators, fed the few rows since the current period began, stand exactly where the
// decimators of every row stand; each segment is decimated by the real pipeline of one worker
// thread, and the parts of the output are written in the segments' order. The output is that of
// one DecimationPipeline, byte for byte. Feed it from one thread.
#pragma once

#include "input/ParallelRows.h"
#include "pipeline/DecimationPipeline.h"
#include "pipeline/OrderedOutput.h"
#include "pipeline/RowBlocks.h"
#include "pipeline/SegmentCuts.h"

#include <memory>
#include <ostream>
#include <vector>

namespace quorvel::drevane::decimate {

class SegmentWorker;

class SegmentedDecimation {
public:
    // For the csv format without a time-jump span. A segment takes at least about `segmentBytes`
    // of rows.
    SegmentedDecimation(const PipelineSettings& settings, const std::vector<Quantity>& quantities, std::ostream& out,
                        unsigned workers, std::size_t segmentBytes);
    // Stops the workers once the rows handed to them are decimated.
    ~SegmentedDecimation();

    SegmentedDecimation(const SegmentedDecimation&) = delete;
    SegmentedDecimation& operator=(const SegmentedDecimation&) = delete;

    // The next rows of the input, which go to the workers at once.
    void feed(const ChunkRows& rows);
    // A write to the output has failed.
    [[nodiscard]] bool outputFailed() const { return m_output.failed(); }

    // Each ends the input and waits until every part is written, as endInput does; the first
    // of them to be called decides whether the latest period is closed. What closeLatestPeriod
    // returns is DecimationPipeline::closeLatestPeriod's.
    [[nodiscard]] bool closeLatestPeriod();
    void flush() { endInput(false); }
    void endInput(bool closeLatestPeriod = false);

    [[nodiscard]] const JumpCount& rowsOutOfOrder() const { return m_rowsOutOfOrder; }

private:
    void countOutOfOrder(const ChunkRows& rows);
    void handOn(const ChunkRows& rows, std::size_t end, bool endsSegment);
    void open(std::size_t begin, std::size_t warmUp);
    [[nodiscard]] RowBlock& takeBlock();
    [[nodiscard]] SegmentWorker& leastBusyWorker() const;

    std::size_t m_minSegmentRows;
    OrderedOutput m_output;
    // The cuts are made on the times the pipelines see.
    unsigned long long m_clockShift;
    SegmentCuts m_cuts;
    std::vector<RowBlock> m_blocks;
    RowBlockQueue m_freeBlocks;
    std::vector<std::unique_ptr<SegmentWorker>> m_workers;
    // The current segment's.
    SegmentWorker* m_worker = nullptr;

    // Where the rows not yet handed on begin in the chunk being fed, and whether they open
    // their segment, after `m_warmUp` rows.
    std::size_t m_begin = 0;
    bool m_opening = true;
    std::size_t m_warmUp = 0;
    std::uint64_t m_segment = 0;
    std::size_t m_segmentRows = 0;
    bool m_ended = false;
    bool m_closedLatestPeriod = true;

    bool m_fedAny = false;
    unsigned long long m_latestTicks = 0;
    JumpCount m_rowsOutOfOrder;
};

} // namespace quorvel::drevane::decimate
