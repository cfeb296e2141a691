// A thread that decimates the segments handed to it, in their order, through a pipeline of its
// own. Before each segment the pipeline begins anew, as after a time jump; what it writes while
// fed the segment's warm-up rows is dropped, and the rest is the segment's part of the output.
#pragma once

#include "pipeline/DecimationPipeline.h"
#include "pipeline/OrderedOutput.h"
#include "pipeline/RowBlocks.h"

#include <exception>
#include <optional>
#include <ostream>
#include <streambuf>
#include <thread>

namespace quorvel::drevane::decimate {

class SegmentWorker {
public:
    // Gives every block back to `freeBlocks` once its rows are fed. The settings are for the csv
    // format, without a time-jump span.
    SegmentWorker(const PipelineSettings& settings, const std::vector<Quantity>& quantities, OrderedOutput& output,
                  RowBlockQueue& freeBlocks);
    // Decimates the blocks handed to it, and then stops.
    ~SegmentWorker();

    SegmentWorker(const SegmentWorker&) = delete;
    SegmentWorker& operator=(const SegmentWorker&) = delete;

    // The blocks of a segment in their order, the segments in theirs.
    void hand(RowBlock* block) { m_blocks.push(block); }
    // The blocks handed to it and not yet decimated, near enough.
    [[nodiscard]] std::size_t queuedBlocks() { return m_blocks.size(); }

    // Valid once the part of the input's last segment is written: what closing its latest
    // period gave, and what failed in this thread, if anything did.
    [[nodiscard]] bool closedLatestPeriod() const { return m_closedLatestPeriod; }
    [[nodiscard]] std::exception_ptr error() const { return m_error; }

private:
    // The pipeline's text, for the output's part of the segment being fed.
    class PartText : public std::streambuf {
    public:
        explicit PartText(OrderedOutput& output) : m_output(output) {}

        void drop();
        void begin(std::uint64_t part) { m_part = part; }
        // Hands on what has been written so far.
        void handOn();
        void end(std::uint64_t part);

    protected:
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int_type overflow(int_type c) override;

    private:
        OrderedOutput& m_output;
        std::optional<std::uint64_t> m_part;
        std::string m_text;
    };

    void run();
    void process(RowBlock& block);
    void open(const RowBlock& block);
    void feed(const RowCells& cells, std::size_t row);
    void end(const RowBlock& block);

    const PipelineSettings m_settings;
    const std::vector<Quantity>& m_quantities;
    OrderedOutput& m_output;
    RowBlockQueue& m_freeBlocks;
    PartText m_text;
    std::ostream m_stream;
    // Made and destroyed in the worker's thread, to which its processors belong.
    std::optional<DecimationPipeline> m_pipeline;
    bool m_closedLatestPeriod = true;
    std::exception_ptr m_error;
    RowBlockQueue m_blocks;
    std::thread m_thread;
};

} // namespace quorvel::drevane::decimate
