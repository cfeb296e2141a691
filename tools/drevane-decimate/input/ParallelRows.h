// The rows of CsvChunks read and parsed on an arena's threads and taken, a chunk at a time, in
// the thread that made it, through a bounded queue: parsing overlaps with what that thread does
// with the rows, and memory stays bounded by the tokens and the queue. The first error in input
// order comes after every row before it and none after it.
//
// While the queue is empty, the thread that takes the rows works on the stages too, unless the
// input can keep a read waiting: a waiting read there would hold back the rows read before it.
// A chunk that it hands on itself goes past the queue's capacity, since it cannot wait for
// itself, and it stops at the next chunk queued.
#pragma once

#include "input/BackgroundStages.h"
#include "input/BoundedQueue.h"
#include "input/CsvChunks.h"

#include <oneapi/tbb/task_group.h>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel::drevane::decimate {

class ParallelRows : public MeasurementRows {
public:
    static constexpr std::size_t defaultChunkBytes = CsvChunks::defaultChunkBytes;

    // At most `tokens` chunks in flight, and a few more queued.
    ParallelRows(CsvChunks& chunks, tbb::task_arena& arena, std::size_t tokens);
    // Stops the reading and waits for it: at once, since a waiting read is woken.
    ~ParallelRows() override;

    ParallelRows(const ParallelRows&) = delete;
    ParallelRows& operator=(const ParallelRows&) = delete;

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_chunks.quantities(); }
    [[nodiscard]] TimeFormat timeFormat() const override { return m_chunks.timeFormat(); }
    [[nodiscard]] std::vector<std::string> warnings() const override { return m_chunks.warnings(); }
    [[nodiscard]] bool readRow(MeasurementRow& row) override;
    // The next chunk's rows, in input order, in place of readRow (the two do not mix), so that
    // they can be handed on without a copy; false at the end, where the error that ended the
    // rows is thrown.
    [[nodiscard]] bool readChunk(ChunkRows& rows);
    [[nodiscard]] std::size_t chunkBytes() const { return m_chunks.chunkBytes(); }
    // No more rows are wanted: the next readChunk is the last, and throws nothing.
    void stop();

private:
    void push(std::optional<ChunkRows> rows);
    void help();
    void stopHelping();

    CsvChunks& m_chunks;
    tbb::task_arena& m_arena;
    const std::thread::id m_taker = std::this_thread::get_id();
    const bool m_helps;
    // The taking thread works on the stages until the handle goes, which a queued chunk ends.
    // Held apart, as the stages are.
    std::unique_ptr<tbb::task_group> m_helping = std::make_unique<tbb::task_group>();
    std::mutex m_helpingMutex;
    tbb::task_handle m_stillHelping;
    // Held apart, since a task group's destructor may throw.
    std::unique_ptr<BackgroundStages> m_stages;
    // None: the end.
    BoundedQueue<std::optional<ChunkRows>> m_queue;
    bool m_ended = false;
    bool m_stopped = false;
    // readRow's.
    ChunkRows m_chunk;
    std::size_t m_nextRow = 0;
};

} // namespace quorvel::drevane::decimate
