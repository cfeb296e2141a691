// The csv decimation of one input on several threads. The rows are cut into segments where
// fresh decimators, fed the few rows since the current period began, stand exactly where the
// decimators of every row stand; each segment is decimated from its first row to its last by
// one pipeline of one thread, and the parts of the output are written in the segments' order.
// The output is that of one DecimationPipeline, byte for byte.
//
// The rows come through a pipeline of stages on an arena's threads: the source's, then the
// cutting (in order), the decimation of each segment that has ended (on any thread, through that
// thread's own pipeline) and the writing (in order). A segment whose rows grow past a bound, or
// that the input leaves waiting, is decimated instead in the thread that drives the
// run, as its rows come, so that memory stays bounded and a slow stream's results are seen at
// once. The earliest segment writes as it goes; a later one holds a little text and then waits
// for its turn. That thread may also decimate segments that end while it waits for work.
#pragma once

#include "input/BackgroundStages.h"
#include "input/BoundedQueue.h"
#include "input/CsvChunks.h"
#include "pipeline/DecimationPipeline.h"
#include "pipeline/OrderedOutput.h"
#include "pipeline/PauseLimit.h"
#include "pipeline/SegmentCuts.h"

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

namespace quorvel::drevane::decimate {

class SegmentDecimator;
struct Segment;

// Rows of one parsed chunk, shared with every segment that holds some of them.
struct SegmentRows {
    std::shared_ptr<const RowCells> cells;
    std::size_t begin = 0;
    std::size_t end = 0;
};

class SegmentedDecimation {
public:
    // For the csv format without a time-jump span: the rows, under the header that the owner of
    // `out` writes (csvHeader). A segment takes at least about `segmentBytes` of rows; a row that
    // would close more than `maxPause` period boundaries at once ends the rows before it. The
    // segments that end before their turn hold `heldBytes` of text between them at most.
    SegmentedDecimation(const PipelineSettings& settings, const std::vector<Quantity>& quantities, std::ostream& out,
                        std::size_t segmentBytes, std::uint64_t maxPause = PauseLimit::defaultMaxBoundaries,
                        std::size_t heldBytes = OrderedOutput::defaultHeldBytes);
    // Stops the run, if there is one, and waits for it.
    ~SegmentedDecimation();

    SegmentedDecimation(const SegmentedDecimation&) = delete;
    SegmentedDecimation& operator=(const SegmentedDecimation&) = delete;

    // Runs `source`'s rows through the stages on `arena`'s threads, at most `tokens` chunks in
    // flight. `stopSource` ends the source's rows from any thread: the output has failed. With
    // `decimatesHere`, a segment that ends while this thread waits in step() is handed to it.
    void start(tbb::task_arena& arena, std::size_t tokens, tbb::filter<void, ChunkRows> source,
               std::function<void()> stopSource, bool decimatesHere = false);
    // Does the work that falls to this thread, for a while; false once the source's rows have
    // all been taken.
    [[nodiscard]] bool step();
    // The rows taken so far, from any thread.
    [[nodiscard]] std::uint64_t rowsTaken() const { return m_rowsTaken.load(std::memory_order_relaxed); }
    // After step() has returned false: decimates the last segment in this thread, and waits
    // until every part is written.
    [[nodiscard]] Finished finish(bool closeLatestPeriod);
    // Once the source's rows are taken: the error of a row that the decimation refused (its
    // time on the clock, its pause), which ended the rows there; it lies before any error of
    // the source's.
    void rethrowError() const;

private:
    struct Work;
    // What falls to the thread that drives the run.
    struct Message {
        enum class Kind { Open, Rows, End, Show, Tick, Finished, Decimate };
        Kind kind = Kind::Tick;
        std::uint64_t segment = 0;
        std::size_t warmUp = 0;
        SegmentRows rows;
        // A segment handed on whole.
        std::vector<SegmentRows> segmentRows;
    };

    [[nodiscard]] Work* cut(const ChunkRows& rows);
    void decimate(Work& work);
    void decimateThrough(SegmentDecimator& decimator, Segment& segment);
    void write(Work& work);
    void cutSegments(const ChunkRows& rows, Work& work);
    void fail(std::exception_ptr error);
    void take(const std::shared_ptr<const RowCells>& cells, std::size_t end);
    void endSegment(Work& work);
    void stream();
    void pushToThisThread(Message message);
    void handle(Message& message);
    void wait();

    const PipelineSettings m_settings;
    const std::vector<Quantity> m_quantities;
    std::size_t m_minSegmentRows;
    std::size_t m_maxHeldRows;
    OrderedOutput m_output;
    std::function<void()> m_stopSource;
    tbb::enumerable_thread_specific<std::unique_ptr<SegmentDecimator>> m_decimators;
    // The segments decimated here: as their rows come, or handed here whole between those.
    std::unique_ptr<SegmentDecimator> m_decimator;
    bool m_decimatesHere = false;
    // Segments before this have their rows come to this thread one by one, which waits for any
    // earlier segment: only later ones are handed to it.
    std::atomic<std::uint64_t> m_streamedBefore{0};
    BoundedQueue<Message> m_messages;
    std::optional<BackgroundStages> m_stages;
    bool m_stagesEnded = false;
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
    std::atomic<std::uint64_t> m_rowsTaken{0};

    // The cutting stage's: the open segment, whose rows are held until it ends unless they
    // stream to this thread.
    struct Open;
    std::unique_ptr<Open> m_open;
    // The cuts are made on the times the pipelines see.
    unsigned long long m_clockShift;
    PauseLimit m_pauses;
    std::optional<InputError> m_inputError;
    SegmentCuts m_cuts;
    std::uint64_t m_segment = 0;
    std::chrono::steady_clock::time_point m_lastTick;
};

} // namespace quorvel::drevane::decimate
