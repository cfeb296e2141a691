// The rows of CsvChunks read and parsed on an arena's threads and taken, a chunk at a time, in
// the thread that made it, through a bounded queue: parsing overlaps with what that thread does
// with the rows, and memory stays bounded by the tokens and the queue.
#pragma once

#include "input/BackgroundStages.h"
#include "input/BoundedQueue.h"
#include "input/CsvChunks.h"

#include <optional>

namespace quorvel::drevane::decimate {

class ParallelRows {
public:
    // At most `tokens` chunks in flight, and a few more queued.
    ParallelRows(CsvChunks& chunks, tbb::task_arena& arena, std::size_t tokens);
    // Stops the reading and waits for it: at once, since a waiting read is woken.
    ~ParallelRows();

    ParallelRows(const ParallelRows&) = delete;
    ParallelRows& operator=(const ParallelRows&) = delete;

    // The next chunk's rows, in input order; false at the end, and from then on. The error that
    // ended the rows, if any, is CsvChunks::rethrowError's once this has returned false.
    [[nodiscard]] bool next(ChunkRows& rows);
    // No more rows are wanted.
    void stop();

private:
    void push(std::optional<ChunkRows> rows);

    CsvChunks& m_chunks;
    BackgroundStages m_stages;
    // None: the end.
    BoundedQueue<std::optional<ChunkRows>> m_queue;
    bool m_ended = false;
};

} // namespace quorvel::drevane::decimate
