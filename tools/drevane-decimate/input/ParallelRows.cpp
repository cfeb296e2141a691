#include "input/ParallelRows.h"

#include "input/TaskHandOff.h"

namespace quorvel::drevane::decimate {
namespace {

constexpr std::size_t queuedChunks = 4;

} // namespace

ParallelRows::ParallelRows(CsvChunks& chunks, tbb::task_arena& arena, std::size_t tokens)
    : m_chunks(chunks), m_arena(arena), m_helps(chunks.inputNeverWaits()),
      m_stages(std::make_unique<BackgroundStages>(arena)), m_queue(queuedChunks)
{
    const auto take = [this](const ChunkRows& rows) {
        const TaskScope scope;
        if (rows.cells || rows.inputWaits)
            push(rows);
    };
    m_stages->start(tokens,
                    chunks.stages() & tbb::make_filter<ChunkRows, void>(tbb::filter_mode::serial_in_order, take),
                    [this](const std::exception_ptr& error) {
                        // Only the queue's memory can fail here; the rows end where they got to.
                        if (error)
                            m_chunks.stop();
                        push(std::nullopt);
                    });
}

void ParallelRows::push(std::optional<ChunkRows> rows)
{
    if (std::this_thread::get_id() == m_taker)
        m_queue.pushNow(std::move(rows));
    else
        m_queue.push(std::move(rows));
    stopHelping();
}

// Works on the stages until a chunk is queued. Until a worker has taken up the stages
// themselves, this thread could take them, and then not come back until they end.
void ParallelRows::help()
{
    if (!m_helps || !m_stages->running())
        return;
    {
        const std::lock_guard lock(m_helpingMutex);
        m_stillHelping = m_helping->defer([] {});
    }
    // A chunk queued before the handle was made found none to end.
    if (!m_queue.empty())
        stopHelping();
    TaskHandOff::handOn();
    m_arena.execute([this] { m_helping->wait(); });
    TaskHandOff::takeUp();
}

void ParallelRows::stopHelping()
{
    const std::lock_guard lock(m_helpingMutex);
    // Its task never runs: the group has nothing left to wait for.
    m_stillHelping = tbb::task_handle();
}

ParallelRows::~ParallelRows()
{
    stop();
    while (!m_ended) {
        if (!m_queue.pop())
            m_ended = true;
    }
    m_stages->wait();
}

bool ParallelRows::readChunk(ChunkRows& rows)
{
    if (m_ended || m_stopped)
        return false;
    std::optional<ChunkRows> queued;
    if (!m_queue.tryPop(queued)) {
        help();
        queued = m_queue.pop();
    }
    if (!queued) {
        m_ended = true;
        m_chunks.rethrowError();
        return false;
    }
    rows = std::move(*queued);
    return true;
}

bool ParallelRows::readRow(MeasurementRow& row)
{
    while (!m_chunk.cells || m_nextRow == m_chunk.cells->size()) {
        m_nextRow = 0;
        m_chunk.cells.reset();
        if (!readChunk(m_chunk))
            return false;
    }
    row.line = m_chunk.cells->line(m_nextRow) + m_chunk.linesBefore;
    row.ticks = m_chunk.cells->ticks(m_nextRow);
    row.values = m_chunk.cells->values(m_nextRow);
    ++m_nextRow;
    return true;
}

void ParallelRows::stop()
{
    m_stopped = true;
    m_chunks.stop();
}

} // namespace quorvel::drevane::decimate
