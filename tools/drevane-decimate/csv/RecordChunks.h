// Splits a CSV's bytes into chunks of whole records, so that several threads can parse them at
// once: each chunk starts where a record starts, outside any quoted field, and ends after a
// record's line end, never between the CR and the LF of a CRLF.
//
// The chunks are scanned through the reader's own grammar (RecordEnds), from the header line on
// (CsvStart), so that a line end inside a quoted field ends no chunk, and a quote in a comment
// line before the header opens none. Bytes past the last record end start the next chunk.
#pragma once

#include "csv/CsvReader.h"
#include "csv/CsvStart.h"
#include "csv/CsvSyntax.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::drevane::decimate {

// Bytes that grow without zeroing what a read then overwrites.
template <typename T> struct UninitializedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitializedAllocator<U>;
    };

    UninitializedAllocator() = default;
    template <typename U> explicit UninitializedAllocator(const UninitializedAllocator<U>& /*other*/) {}

    template <typename U> void construct(U* place) { ::new (static_cast<void*>(place)) U; }
    template <typename U, typename... Args> void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};
using ChunkBytes = std::vector<char, UninitializedAllocator<char>>;

class RecordChunks {
public:
    // A chunk that finds no record end in this many bytes is handed on unsplit with the rest of
    // the input after it, so that memory stays bounded whatever the input holds.
    static constexpr std::size_t maxUnsplitBytes = 2 * CsvReader::maxRecordBytes;

    struct Chunk {
        ChunkBytes bytes;
        // The input ends after the bytes: at its end, or where a read threw readError.
        bool last = false;
        std::exception_ptr readError;
        // No record end was found: the rest of the input follows the bytes, through readRest().
        bool unsplit = false;
    };

    // Reads up to `chunkBytes` at a time, more while a chunk holds no record end. A short read
    // hands on the records read so far, so a stream being written is not held back. The first
    // chunk reaches past the start of the header line, and without a delimiter past its end,
    // which tells it as CsvReader does.
    RecordChunks(CsvReader::ReadFunction read, std::size_t chunkBytes, const CsvDialect& dialect = CsvDialect());

    // The next chunk, in `chunk`'s storage; false after the last one.
    [[nodiscard]] bool next(Chunk& chunk);
    // The input after an unsplit chunk.
    [[nodiscard]] std::size_t readRest(char* buffer, std::size_t capacity) { return m_read(buffer, capacity); }

    [[nodiscard]] std::size_t chunkBytes() const { return m_chunkBytes; }
    // For the chunks after the next.
    void setChunkBytes(std::size_t chunkBytes) { m_chunkBytes = std::max<std::size_t>(chunkBytes, 1); }
    // Where in the input the next chunk starts.
    [[nodiscard]] std::uint64_t nextChunkOffset() const { return m_bytesRead - m_pending.size(); }
    // Known once the first chunk is.
    [[nodiscard]] char separator() const { return m_dialect.delimiter.value_or(','); }
    // The dialect with its delimiter told, for the readers of the chunks.
    [[nodiscard]] const CsvDialect& dialect() const { return m_dialect; }

private:
    // Reads until `filled` reaches `limit` (true), the input ends or fails, or a read comes back
    // short.
    bool fill(Chunk& chunk, std::size_t& filled, std::size_t limit);
    // Where the last record of the first `size` bytes ends, looking only at the bytes after
    // those scanned; 0 if none does.
    std::size_t scanForRecordEnd(const ChunkBytes& bytes, std::size_t size);

    CsvReader::ReadFunction m_read;
    std::size_t m_chunkBytes;
    CsvDialect m_dialect;
    // Known once the first bytes tell it.
    std::optional<CsvStart> m_start;
    std::optional<CsvMachine> m_machine;
    // The chunk being filled: how far it has been looked through, and its last record end.
    std::optional<RecordEnds> m_recordEnds;
    std::size_t m_scanned = 0;
    std::size_t m_lastRecordEnd = 0;
    ChunkBytes m_pending;
    std::uint64_t m_bytesRead = 0;
    bool m_ended = false;
};

} // namespace quorvel::drevane::decimate
