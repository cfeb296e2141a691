#include "input/ParallelRows.h"

namespace quorvel::drevane::decimate {
namespace {

constexpr std::ptrdiff_t queuedChunks = 4;

} // namespace

ParallelRows::ParallelRows(CsvChunks& chunks, tbb::task_arena& arena, std::size_t tokens)
    : m_chunks(chunks), m_arena(arena)
{
    m_queue.set_capacity(queuedChunks);
    const auto stages = chunks.stages() & tbb::make_filter<ChunkRows, void>(
                                              tbb::filter_mode::serial_in_order, [this](const ChunkRows& rows) {
                                                  if (rows.cells || rows.inputWaits)
                                                      m_queue.push(rows);
                                              });
    arena.execute([this, tokens, stages] {
        m_group.run([this, tokens, stages] {
            try {
                tbb::parallel_pipeline(tokens, stages);
            } catch (...) {
                // Only the queue's memory can fail here; the rows end where they got to.
                m_chunks.stop();
            }
            m_queue.push(std::nullopt);
        });
    });
}

ParallelRows::~ParallelRows()
{
    stop();
    ChunkRows rows;
    while (next(rows)) {
    }
    m_arena.execute([this] { m_group.wait(); });
}

bool ParallelRows::next(ChunkRows& rows)
{
    if (m_ended)
        return false;
    std::optional<ChunkRows> queued;
    m_queue.pop(queued);
    if (!queued) {
        m_ended = true;
        return false;
    }
    rows = std::move(*queued);
    return true;
}

void ParallelRows::stop()
{
    m_chunks.stop();
}

} // namespace quorvel::drevane::decimate
