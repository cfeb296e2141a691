// The csv decimation of one input on several threads. The rows are cut into segments where
// fresh decimators, fed the few rows since the current period began, stand exactly where the
// decimators of every row stand; each segment is decimated by the real pipeline of one worker
// thread, and the parts of the output are written in the segments' order. The output is that of
// one DecimationPipeline, byte for byte. Feed it from one thread.
#pragma once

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
    // For the csv format without a time-jump span. Rows go to the workers in blocks of about
    // `blockBytes`, and a segment takes at least a block.
    SegmentedDecimation(const PipelineSettings& settings, const std::vector<Quantity>& quantities, std::ostream& out,
                        unsigned workers, std::size_t blockBytes);
    // Stops the workers once the rows handed to them are decimated.
    ~SegmentedDecimation();

    SegmentedDecimation(const SegmentedDecimation&) = delete;
    SegmentedDecimation& operator=(const SegmentedDecimation&) = delete;

    void feed(const MeasurementRow& row);
    // Hands the rows fed so far on, so that the results of a slow input are not held back.
    void handOn();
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
    void append(unsigned long long ticks, const double* values);
    void cut(std::size_t warmUp);
    void handOnCurrent();
    void takeBlock();
    [[nodiscard]] SegmentWorker& workerOf(std::uint64_t segment);

    std::size_t m_quantities;
    std::size_t m_blockRows;
    OrderedOutput m_output;
    SegmentCuts m_cuts;
    std::vector<RowBlock> m_blocks;
    RowBlockQueue m_freeBlocks;
    std::vector<std::unique_ptr<SegmentWorker>> m_workers;

    RowBlock* m_current = nullptr;
    std::uint64_t m_segment = 0;
    std::size_t m_segmentRows = 0;
    bool m_ended = false;
    bool m_closedLatestPeriod = true;

    bool m_fedAny = false;
    unsigned long long m_latestTicks = 0;
    JumpCount m_rowsOutOfOrder;
};

} // namespace quorvel::drevane::decimate
