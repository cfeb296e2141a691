#include "pipeline/SegmentedDecimation.h"

#include "csv/InputError.h"
#include "input/TaskHandOff.h"

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <utility>

namespace quorvel::drevane::decimate {
namespace {

// Cuts need no more warm-up rows than this; nearly always they need one or two.
constexpr std::size_t maxWarmUp = 32;
// What a segment's text gathers before it is written, in its turn: a later segment's thread holds
// this much at most (and the storage of its last line).
constexpr std::size_t handOnBytes = 16 * 1024;
// A segment whose rows take more than this is decimated as its rows come instead; a segment in
// flight holds its rows until it is decimated.
constexpr std::size_t maxHeldBytes = 512 * 1024;
constexpr std::size_t queuedMessages = 4;
// Segments queued for the thread that drives the run at most, each holding its rows.
constexpr std::size_t handedSegments = 2;
// How often the thread that drives the run hears how far it has got.
constexpr auto tickInterval = std::chrono::milliseconds(100);

} // namespace

// Its first rows' first `warmUp` only bring fresh decimators to where the segment begins.
struct Segment {
    std::uint64_t number = 0;
    std::size_t warmUp = 0;
    std::vector<SegmentRows> rows;
};

struct SegmentedDecimation::Open : Segment {
    std::size_t rowCount = 0;
    // Where its rows not yet taken begin in the chunk being cut.
    std::size_t begin = 0;
    // Its rows go to the thread that drives the run as they come.
    bool streaming = false;
};

// The segment that ended in one chunk, if one did.
struct SegmentedDecimation::Work {
    std::optional<Segment> ended;
    // The input waits after the chunk: what is written should be seen.
    bool flush = false;
};

// One thread's pipeline, which decimates the segments handed to it one at a time. Before each
// the pipeline begins anew, as after a time jump; what it writes while fed the segment's warm-up
// rows is dropped, and the rest is the segment's part of the output.
class SegmentDecimator {
public:
    SegmentDecimator(const PipelineSettings& settings, const std::vector<Quantity>& quantities, OrderedOutput& output)
        : m_settings(settings), m_quantities(quantities), m_text(output), m_stream(&m_text)
    {
    }

    void open(std::uint64_t segment, const SegmentRows& first, std::size_t warmUp)
    {
        m_text.drop();
        if (m_pipeline)
            m_pipeline->restart();
        else
            m_pipeline.emplace(m_settings, m_quantities, m_stream);
        feed(first.cells, first.begin, first.begin + warmUp);
        m_text.begin(segment);
        feed(first.cells, first.begin + warmUp, first.end);
    }

    void feed(const SegmentRows& rows) { feed(rows.cells, rows.begin, rows.end); }
    [[nodiscard]] Finished finish(bool closeLatestPeriod) { return m_pipeline->finish(closeLatestPeriod); }
    // Writes what the segment has so far, in its turn.
    void show() { m_text.write(); }
    // The segment has all its text: what is left is written in its turn, or held.
    void end(std::uint64_t segment) { m_text.end(segment); }

private:
    // The pipeline's text, for the output's part of the segment being fed.
    class PartText : public std::streambuf {
    public:
        explicit PartText(OrderedOutput& output) : m_output(output) {}

        void drop()
        {
            m_part.reset();
            m_text.clear();
        }
        void begin(std::uint64_t part) { m_part = part; }
        void write()
        {
            if (m_part)
                m_output.write(*m_part, m_text);
        }
        // Keeps the storage for the next part: it is the thread's, as long as the thread is.
        void end(std::uint64_t part)
        {
            m_part.reset();
            m_output.end(part, m_text);
        }

    protected:
        std::streamsize xsputn(const char* text, std::streamsize count) override
        {
            if (m_part) {
                m_text.append(text, static_cast<std::size_t>(count));
                if (m_text.size() >= handOnBytes)
                    m_output.write(*m_part, m_text);
            }
            return count;
        }
        int_type overflow(int_type c) override
        {
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                const char character = traits_type::to_char_type(c);
                xsputn(&character, 1);
            }
            return traits_type::not_eof(c);
        }

    private:
        OrderedOutput& m_output;
        std::optional<std::uint64_t> m_part;
        std::string m_text;
    };

    void feed(const std::shared_ptr<const RowCells>& cells, std::size_t begin, std::size_t end)
    {
        MeasurementRow row;
        for (std::size_t index = begin; index < end; ++index) {
            row.ticks = cells->ticks(index);
            row.values = cells->values(index);
            m_pipeline->feed(row);
        }
    }

    const PipelineSettings& m_settings;
    const std::vector<Quantity>& m_quantities;
    PartText m_text;
    std::ostream m_stream;
    // Made in the thread that feeds it, to which its processors belong.
    std::optional<DecimationPipeline> m_pipeline;
};

SegmentedDecimation::SegmentedDecimation(const PipelineSettings& settings, const std::vector<Quantity>& quantities,
                                         std::ostream& out, std::size_t segmentBytes, std::uint64_t maxPause,
                                         std::size_t heldBytes)
    : m_settings(settings), m_quantities(quantities),
      m_minSegmentRows(segmentBytes / (sizeof(double) * (1 + quantities.size()))),
      m_maxHeldRows(std::max(4 * m_minSegmentRows, maxHeldBytes / (sizeof(double) * (2 + quantities.size())))),
      m_output(out, heldBytes), m_decimator(std::make_unique<SegmentDecimator>(m_settings, m_quantities, m_output)),
      m_messages(queuedMessages), m_open(std::make_unique<Open>()), m_clockShift(clockShift(settings)),
      m_pauses(settings, maxPause), m_cuts(static_cast<unsigned long long>(settings.period.toInteger()))
{
}

SegmentedDecimation::~SegmentedDecimation()
{
    if (!m_stages)
        return;
    // Whatever failed, the stages end once the rows that fall to this thread are taken.
    try {
        m_stopSource();
        while (step()) {
        }
    } catch (...) {
        while (step()) {
        }
    }
    wait();
}

void SegmentedDecimation::start(tbb::task_arena& arena, std::size_t tokens, tbb::filter<void, ChunkRows> source,
                                std::function<void()> stopSource, bool decimatesHere)
{
    m_stopSource = std::move(stopSource);
    m_decimatesHere = decimatesHere;
    const auto stages = std::move(source) &
                        tbb::make_filter<ChunkRows, Work*>(tbb::filter_mode::serial_in_order,
                                                           [this](const ChunkRows& rows) {
                                                               const TaskScope scope;
                                                               return cut(rows);
                                                           }) &
                        tbb::make_filter<Work*, Work*>(tbb::filter_mode::parallel,
                                                       [this](Work* work) {
                                                           const TaskScope scope;
                                                           decimate(*work);
                                                           return work;
                                                       }) &
                        tbb::make_filter<Work*, void>(tbb::filter_mode::serial_in_order, [this](Work* work) {
                            const TaskScope scope;
                            write(*work);
                        });
    m_stages.emplace(arena);
    m_stages->start(tokens, stages, [this](const std::exception_ptr& error) {
        if (error)
            fail(error);
        // The threads' pipelines give their memory back side by side, not one after another at
        // the end of the run.
        tbb::task_group release;
        TaskHandOff::handOn();
        for (std::unique_ptr<SegmentDecimator>& decimator : m_decimators)
            release.run([&decimator] {
                const TaskScope scope;
                decimator.reset();
            });
        release.wait();
        TaskHandOff::takeUp();
        Message finished;
        finished.kind = Message::Kind::Finished;
        pushToThisThread(finished);
    });
}

void SegmentedDecimation::fail(std::exception_ptr error)
{
    {
        const std::lock_guard lock(m_errorMutex);
        if (!m_error)
            m_error = std::move(error);
    }
    m_stopSource();
}

bool SegmentedDecimation::step()
{
    if (m_stagesEnded)
        return false;
    Message message = m_messages.pop();
    if (message.kind == Message::Kind::Finished) {
        m_stagesEnded = true;
        return false;
    }
    handle(message);
    return true;
}

Finished SegmentedDecimation::finish(bool closeLatestPeriod)
{
    wait();
    m_stages.reset();
    if (m_error)
        std::rethrow_exception(m_error);
    if (!m_open->streaming) {
        const SegmentRows none;
        m_decimator->open(m_open->number, m_open->rows.empty() ? none : m_open->rows.front(), m_open->warmUp);
        for (std::size_t block = 1; block < m_open->rows.size(); ++block)
            m_decimator->feed(m_open->rows[block]);
    }
    // A cut lies after every row earlier than its period, so the last segment's pipeline has
    // the latest time to close at.
    Finished finished = m_decimator->finish(closeLatestPeriod);
    m_decimator->end(m_open->number);
    m_output.waitUntilWritten(m_open->number);
    m_output.flush();
    finished.rowsOutOfOrder = m_cuts.order().rowsOutOfOrder();
    return finished;
}

void SegmentedDecimation::wait()
{
    m_stages->wait();
}

SegmentedDecimation::Work* SegmentedDecimation::cut(const ChunkRows& rows)
{
    auto work = std::make_unique<Work>();
    if (m_output.failed() || m_inputError) {
        m_stopSource();
        return work.release();
    }
    if (rows.cells)
        cutSegments(rows, *work);
    if (rows.inputWaits) {
        if (!m_open->streaming)
            stream();
        Message show;
        show.kind = Message::Kind::Show;
        pushToThisThread(show);
        work->flush = true;
    }
    if (const auto now = std::chrono::steady_clock::now(); now - m_lastTick >= tickInterval) {
        m_lastTick = now;
        pushToThisThread({});
    }
    return work.release();
}

void SegmentedDecimation::cutSegments(const ChunkRows& rows, Work& work)
{
    const RowCells& cells = *rows.cells;
    m_open->begin = 0;
    bool cut = false;
    for (std::size_t row = 0; row < cells.size(); ++row) {
        const std::uint64_t line = rows.linesBefore + cells.line(row);
        unsigned long long ticks = 0;
        try {
            m_pauses.check(cells.ticks(row), line, m_cuts.order());
            ticks = shiftedTicks(cells.ticks(row), m_clockShift, line);
        } catch (const InputError& error) {
            // The rows before it are decimated and written, as one pipeline would have.
            take(rows.cells, row);
            m_inputError = error;
            m_stopSource();
            m_rowsTaken.store(m_rowsTaken.load(std::memory_order_relaxed) + row, std::memory_order_relaxed);
            return;
        }
        const std::size_t warmUp = m_cuts.take(ticks, line);
        ++m_open->rowCount;
        // The next segment's first rows hold its warm-up rows, so they must lie in this chunk; a
        // cut that needs an earlier chunk's rows waits for the next period. One segment at most
        // ends in a chunk: one that had to wait for another's turn would wait for itself.
        if (!cut && warmUp != 0 && warmUp <= maxWarmUp && warmUp <= row + 1 && m_open->rowCount >= m_minSegmentRows) {
            cut = true;
            take(rows.cells, row + 1);
            endSegment(work);
            m_open = std::make_unique<Open>();
            m_open->number = ++m_segment;
            m_open->warmUp = warmUp;
            m_open->begin = row + 1 - warmUp;
        }
    }
    take(rows.cells, cells.size());
    if (!m_open->streaming && m_open->rowCount > m_maxHeldRows)
        stream();
    m_rowsTaken.store(m_rowsTaken.load(std::memory_order_relaxed) + cells.size(), std::memory_order_relaxed);
}

void SegmentedDecimation::rethrowError() const
{
    if (m_inputError)
        throw *m_inputError;
}

// The open segment takes the chunk's rows up to `end`.
void SegmentedDecimation::take(const std::shared_ptr<const RowCells>& cells, std::size_t end)
{
    if (end == m_open->begin)
        return;
    SegmentRows rows{cells, m_open->begin, end};
    m_open->begin = end;
    if (!m_open->streaming) {
        m_open->rows.push_back(std::move(rows));
        return;
    }
    Message message;
    message.kind = Message::Kind::Rows;
    message.rows = std::move(rows);
    pushToThisThread(std::move(message));
}

void SegmentedDecimation::endSegment(Work& work)
{
    if (!m_open->streaming) {
        work.ended = std::move(*m_open);
        return;
    }
    Message end;
    end.kind = Message::Kind::End;
    end.segment = m_open->number;
    pushToThisThread(end);
}

// From now on the open segment is decimated in the thread that drives the run.
void SegmentedDecimation::stream()
{
    Open& open = *m_open;
    open.streaming = true;
    // Before its rows are queued, under whose lock a segment is handed on.
    m_streamedBefore.store(open.number + 1, std::memory_order_relaxed);
    Message first;
    first.kind = Message::Kind::Open;
    first.segment = open.number;
    first.warmUp = open.warmUp;
    if (!open.rows.empty())
        first.rows = open.rows.front();
    pushToThisThread(std::move(first));
    for (std::size_t block = 1; block < open.rows.size(); ++block) {
        Message rows;
        rows.kind = Message::Kind::Rows;
        rows.rows = open.rows[block];
        pushToThisThread(std::move(rows));
    }
    open.rows.clear();
}

void SegmentedDecimation::pushToThisThread(Message message)
{
    m_messages.push(std::move(message));
}

void SegmentedDecimation::handle(Message& message)
{
    switch (message.kind) {
    case Message::Kind::Open:
        m_decimator->open(message.segment, message.rows, message.warmUp);
        break;
    case Message::Kind::Rows:
        m_decimator->feed(message.rows);
        break;
    case Message::Kind::End:
        m_decimator->end(message.segment);
        break;
    case Message::Kind::Decimate: {
        Segment segment{message.segment, message.warmUp, std::move(message.segmentRows)};
        decimateThrough(*m_decimator, segment);
        break;
    }
    case Message::Kind::Show:
        m_decimator->show();
        m_output.flush();
        break;
    case Message::Kind::Tick:
    case Message::Kind::Finished:
        break;
    }
    if (m_output.failed())
        m_stopSource();
}

void SegmentedDecimation::decimate(Work& work)
{
    std::unique_ptr<SegmentDecimator>& decimator = m_decimators.local();
    if (!decimator)
        decimator = std::make_unique<SegmentDecimator>(m_settings, m_quantities, m_output);
    if (!work.ended)
        return;
    Segment& segment = *work.ended;
    // The thread that drives the run takes it unless it has enough queued; this one goes on to
    // parse meanwhile.
    if (m_decimatesHere) {
        Message handed;
        handed.kind = Message::Kind::Decimate;
        handed.segment = segment.number;
        handed.warmUp = segment.warmUp;
        handed.segmentRows = std::move(segment.rows);
        if (m_messages.tryPush(handed, handedSegments,
                               [&] { return segment.number >= m_streamedBefore.load(std::memory_order_relaxed); }))
            return;
        segment.rows = std::move(handed.segmentRows);
    }
    decimateThrough(*decimator, segment);
}

void SegmentedDecimation::decimateThrough(SegmentDecimator& decimator, Segment& segment)
{
    // A failure still ends the segment's part, so that the parts after it are written. Each
    // chunk's rows are let go once they are items, so that they are not held twice; nor are they
    // held while the segment's text waits for its turn.
    try {
        decimator.open(segment.number, segment.rows.front(), segment.warmUp);
        segment.rows.front().cells.reset();
        for (std::size_t block = 1; block < segment.rows.size(); ++block) {
            decimator.feed(segment.rows[block]);
            segment.rows[block].cells.reset();
        }
    } catch (...) {
        fail(std::current_exception());
    }
    segment.rows = {};
    decimator.end(segment.number);
}

void SegmentedDecimation::write(Work& work)
{
    const std::unique_ptr<Work> done(&work);
    // The segments in flight stay as many as the tokens, each holding a little text at most. The
    // segments handed to the thread that drives the run are few, and the one thread beside it
    // would wait here for them: their text held stays within the output's budget all the same.
    if (work.ended && !m_decimatesHere)
        m_output.waitUntilWritten(work.ended->number);
    if (work.flush)
        m_output.flush();
    if (m_output.failed())
        m_stopSource();
}

} // namespace quorvel::drevane::decimate
