// Reads the rows of a CSV on several threads: one splits the input into chunks of whole records,
// the others parse a chunk each, through the same MeasurementCsv as a single reader, and the
// taking thread gets the rows in input order. The first error in input order comes out of
// readRow, at its line in the whole input, after every row before it and none after it; errors
// that parsing threads meet in later chunks are never seen. Memory is bounded by the chunks in
// flight, a few more than the parsing threads.
#pragma once

#include "csv/RecordChunks.h"
#include "input/MeasurementCsv.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel::drevane::decimate {

// The rows of one chunk, whole: their lines count from the chunk's first, after linesBefore.
struct ChunkRows {
    std::shared_ptr<const RowCells> cells;
    std::uint64_t linesBefore = 0;
};

class ParallelRows : public MeasurementRows {
public:
    static constexpr std::size_t defaultChunkBytes = 16 * 1024;

    // Reads the first chunk and its header at once (and the first row, for an automatic time
    // format), and throws InputError for a header that MeasurementCsv refuses. No delimiter:
    // the header tells it. `threads` counts the taking thread: at least one more parses.
    ParallelRows(CsvReader::ReadFunction read, const CsvSettings& settings, const CsvDialect& dialect, unsigned threads,
                 std::size_t chunkBytes = defaultChunkBytes);
    // Waits for the threads: at once, unless one is waiting for input.
    ~ParallelRows() override;

    ParallelRows(const ParallelRows&) = delete;
    ParallelRows& operator=(const ParallelRows&) = delete;

    // What the first chunk held, read at once: its bytes, its rows and the time they span.
    struct Sample {
        std::size_t bytes = 0;
        std::size_t rows = 0;
        unsigned long long timeSpan = 0;
    };
    [[nodiscard]] Sample firstChunk() const { return m_firstChunk; }
    // Before start(): fewer parsing threads than the constructor's `threads` allow, and so
    // fewer chunks in flight.
    void limitParsers(unsigned parsers);

    // Called in the taking thread each time it moves on to the next chunk, before it may wait;
    // false ends the rows there.
    void setBetweenBatches(std::function<bool()> betweenBatches);
    // What bytesRead counts instead of the bytes read, before start(): the compressed bytes
    // behind a decompressing read function. Called in the thread that reads.
    void setSourceBytes(std::function<std::uint64_t()> sourceBytes);
    void start();

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_layout.quantities; }
    [[nodiscard]] TimeFormat timeFormat() const override { return m_layout.timeFormat; }
    [[nodiscard]] std::vector<std::string> warnings() const override { return m_warnings; }
    [[nodiscard]] bool readRow(MeasurementRow& row) override;
    // The next chunk's rows, in place of readRow (the two do not mix), so that they can be
    // handed on without a copy; false at the end. A chunk's error comes after its rows.
    [[nodiscard]] bool readChunk(ChunkRows& rows);

    [[nodiscard]] std::uint64_t bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }
    [[nodiscard]] std::size_t chunkBytes() const { return m_chunks.chunkBytes(); }

private:
    // A chunk's reader: its bytes, then the end, the failed read or the rest of the input.
    struct ChunkReader;

    struct Slot {
        RecordChunks::Chunk chunk;
        // Replaced when readChunk hands them on.
        std::shared_ptr<RowCells> rows;
        std::optional<InputError> inputError;
        std::exception_ptr error;
        // Lines the chunk spans, so that the next one knows where it starts.
        std::uint64_t lines = 0;
        bool parsed = false;
    };

    [[nodiscard]] CsvReader::ReadFunction readingHeader(RecordChunks::Chunk& chunk);
    void split();
    void parseChunks();
    void parse(Slot& slot, ChunkReader& reader);
    Slot& slotOf(std::uint64_t chunk) { return *m_slots[chunk % m_slots.size()]; }
    // Past the current chunk's rows: its error, the next chunk, or the end.
    [[nodiscard]] bool nextChunk();
    [[noreturn]] void throwAtInputLine(const InputError& error) const;
    [[nodiscard]] std::unique_ptr<ChunkReader> midInputReader(const RecordChunks::Chunk& chunk);
    void countBytesRead();
    [[nodiscard]] bool readUnsplit(MeasurementRow& row);
    [[nodiscard]] bool readUnsplitChunk(ChunkRows& rows);
    [[nodiscard]] std::shared_ptr<RowCells> freshRows(std::size_t rows) const;

    RecordChunks m_chunks;
    // The header's, which every chunk's rows follow.
    RowLayout m_layout;
    std::vector<std::string> m_warnings;
    bool m_headerRead = false;
    std::vector<std::unique_ptr<Slot>> m_slots;
    unsigned m_parsers;
    Sample m_firstChunk;
    std::function<bool()> m_betweenBatches;
    std::function<std::uint64_t()> m_sourceBytes;
    std::atomic<std::uint64_t> m_bytesRead{0};

    // Shared, under m_mutex. Chunks are numbered from 0 in input order.
    // Each side waits on its own condition, so that a change wakes only who waits for it.
    std::mutex m_mutex;
    std::condition_variable m_roomToSplit;
    std::condition_variable m_chunkToParse;
    std::condition_variable m_chunkParsed;
    std::uint64_t m_split = 0;
    bool m_splitEnded = false;
    std::uint64_t m_nextToParse = 0;
    std::uint64_t m_released = 0;
    bool m_stopping = false;

    // The taking thread's.
    std::uint64_t m_current = 0;
    std::size_t m_nextRow = 0;
    std::uint64_t m_linesBefore = 0;
    std::unique_ptr<ChunkReader> m_unsplit;
    // What the unsplit rest of the input failed with, after the rows before it were handed on.
    std::optional<InputError> m_unsplitError;
    bool m_ended = false;

    std::vector<std::thread> m_threads;
};

} // namespace quorvel::drevane::decimate
