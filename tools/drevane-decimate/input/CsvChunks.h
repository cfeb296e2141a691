// The rows of a CSV read in chunks of whole records, so that several threads can parse them at
// once, through the same MeasurementCsv as a single reader: the chunks are read in input order,
// parsed in any order on any thread, and placed in input order, where each chunk's rows get
// their lines in the whole input. The first error in input order ends the rows after every row
// before it and none after it, and stops the reading; errors that parsing meets in later chunks
// are never seen. The stages are a pipeline's first filters, so the pipeline's tokens bound the
// chunks in flight.
#pragma once

#include "csv/RecordChunks.h"
#include "csv/RecordRanges.h"
#include "input/BoundedQueue.h"
#include "input/MeasurementCsv.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel::drevane::decimate {

// The rows of one chunk, whole: their lines count from the chunk's first, after linesBefore.
struct ChunkRows {
    std::shared_ptr<const RowCells> cells;
    std::uint64_t linesBefore = 0;
    // The input had nothing more to give at once after these rows: what they make should be seen
    // before the program waits for more.
    bool inputWaits = false;
};

// What the reading may ask of an input that can keep it waiting (a pipe, a terminal).
struct InputControl {
    // The next read would wait for more input.
    std::function<bool()> wouldWait;
    // Ends the input: a read that waits returns at once. From any thread.
    std::function<void()> interrupt;
    // No read ever waits for input to arrive (a regular file, bytes in memory).
    bool neverWaits = false;
    // The input's bytes at any offset, when it is a file that holds them: the chunks after the
    // first are then cut as ranges, which the parsing threads read themselves.
    ReadAtFunction readAt;
};

class CsvChunks {
public:
    static constexpr std::size_t defaultChunkBytes = 16 * 1024;

    // Reads the first chunk and its header at once (and the first row, for an automatic time
    // format), and throws InputError for a header that MeasurementCsv refuses. A dialect without
    // a delimiter has the header tell it.
    CsvChunks(CsvReader::ReadFunction read, const CsvSettings& settings, const CsvDialect& dialect,
              std::size_t chunkBytes = defaultChunkBytes, InputControl input = {});
    ~CsvChunks();

    CsvChunks(const CsvChunks&) = delete;
    CsvChunks& operator=(const CsvChunks&) = delete;

    // What the first chunk held, read at once: its bytes, its rows and the time they span.
    struct Sample {
        std::size_t bytes = 0;
        std::size_t rows = 0;
        unsigned long long timeSpan = 0;
    };
    [[nodiscard]] Sample firstChunk() const { return m_firstChunk; }
    [[nodiscard]] const std::vector<Quantity>& quantities() const { return m_layout.quantities; }
    [[nodiscard]] TimeFormat timeFormat() const { return m_layout.timeFormat; }
    // What the header's reader made of the input that may not be what was meant.
    [[nodiscard]] const std::vector<std::string>& warnings() const { return m_warnings; }
    [[nodiscard]] std::size_t chunkBytes() const { return m_chunks.chunkBytes(); }
    // For the chunks after the first; before the stages run.
    void setChunkBytes(std::size_t chunkBytes) { m_chunks.setChunkBytes(chunkBytes); }
    [[nodiscard]] bool inputNeverWaits() const { return m_input.neverWaits; }

    // The rows of every chunk in input order, from the one read with the header on; once.
    [[nodiscard]] tbb::filter<void, ChunkRows> stages();
    // No chunk is read after the one being read, which a waiting read ends at once. Any thread.
    void stop();
    // Once the stages have run: the error that ended the rows, if any, at its input line.
    void rethrowError() const;

private:
    struct Chunk;
    struct RecycledRows;
    // A chunk's reader: its bytes, then the end, the failed read or the rest of the input.
    struct ChunkReader;

    [[nodiscard]] CsvReader::ReadFunction readingHeader(RecordChunks::Chunk& chunk);
    [[nodiscard]] static CsvReader::ReadFunction readingOf(Chunk& chunk, RecordChunks& input);
    [[nodiscard]] Chunk* read(tbb::flow_control& control);
    void cutRange(Chunk& chunk);
    void readAgain(Chunk& chunk);
    [[nodiscard]] std::size_t rangeBufferBytes() const;
    void readUnsplit(Chunk& chunk);
    void parse(Chunk& chunk);
    void parse(Chunk& chunk, ChunkReader& reader) const;
    [[nodiscard]] ChunkRows place(Chunk* chunk);
    [[nodiscard]] InputError atInputLine(const InputError& error) const;
    [[nodiscard]] std::unique_ptr<ChunkReader> midInputReader(CsvReader::ReadFunction read, std::size_t bufferBytes);
    // `made`, kept for the parsing in place of `replaced`, one too small for a chunk, if any.
    [[nodiscard]] ChunkReader* keep(std::unique_ptr<ChunkReader> made, const ChunkReader* replaced);
    void emptyRows(Chunk& chunk) const;
    [[nodiscard]] Chunk* freeChunk();

    // The reading stage's.
    // The last read came back short, and the next would wait.
    bool m_inputWaits = false;
    RecordChunks m_chunks;
    // The header's, which every chunk's rows follow.
    RowLayout m_layout;
    std::vector<std::string> m_warnings;
    bool m_headerRead = false;
    Sample m_firstChunk;
    // The bytes the header was read from, which the rest of the input follows when they hold no
    // record end.
    std::unique_ptr<RecordChunks::Chunk> m_headerBytes;
    // Read with the header, until the reading stage hands it on.
    std::unique_ptr<Chunk> m_first;
    // The rest of the input once a chunk holds no record end, read on in the reading stage.
    std::unique_ptr<RecordChunks::Chunk> m_unsplitBytes;
    std::unique_ptr<ChunkReader> m_unsplit;
    bool m_readEnded = false;
    // Where the next range begins, while the chunks are ranges.
    std::optional<std::uint64_t> m_nextRange;
    // The ranges' grammar, which tells whether a range ends where a record does.
    std::optional<CsvMachine> m_machine;

    InputControl m_input;
    std::atomic<bool> m_stopping{false};
    std::vector<std::unique_ptr<Chunk>> m_allChunks;
    // As many as were ever in flight at once.
    BoundedQueue<Chunk*> m_freeChunks{std::numeric_limits<std::size_t>::max()};
    // The parsing's readers, as many as ever parsed at once: a reader's buffer and grammar cost
    // more to make than a short chunk's rows to parse.
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<ChunkReader>> m_allReaders;
    BoundedQueue<ChunkReader*> m_freeReaders{std::numeric_limits<std::size_t>::max()};
    // The rows handed on, back from their last holder for the next chunks to fill.
    std::shared_ptr<RecycledRows> m_recycledRows;

    // The placing stage's.
    std::uint64_t m_linesBefore = 0;
    // Where the ranges placed so far ended, and the reader of a range read again from there.
    std::uint64_t m_rangesReached = 0;
    std::unique_ptr<ChunkReader> m_rereader;
    std::optional<InputError> m_inputError;
    std::exception_ptr m_error;
};

} // namespace quorvel::drevane::decimate
