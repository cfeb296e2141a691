// Splits a CSV's bytes into chunks of whole records, so that several threads can parse them at
// once: each chunk starts where a record starts, outside any quoted field, and ends after a
// record's line end, never between the CR and the LF of a CRLF.
//
// A chunk without quotes ends at its last line end. A chunk with quotes is scanned byte by byte
// through the reader's own states, from the start of its first record, which the chunk before
// it settled; a line end inside a quoted field ends no record. Bytes past the last record end
// start the next chunk.
#pragma once

#include "csv/CsvReader.h"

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
    // hands on the records read so far, so a stream being written is not held back. Without a
    // separator, the first chunk reaches past the header line, which tells it as CsvReader does.
    RecordChunks(CsvReader::ReadFunction read, std::size_t chunkBytes, std::optional<char> separator = ',');

    // The next chunk, in `chunk`'s storage; false after the last one.
    [[nodiscard]] bool next(Chunk& chunk);
    // The input after an unsplit chunk.
    [[nodiscard]] std::size_t readRest(char* buffer, std::size_t capacity) { return m_read(buffer, capacity); }

    [[nodiscard]] std::uint64_t bytesRead() const { return m_bytesRead; }
    [[nodiscard]] std::size_t chunkBytes() const { return m_chunkBytes; }
    // Known once the first chunk is.
    [[nodiscard]] char separator() const { return m_separator.value_or(','); }

private:
    // Reads until `filled` reaches `limit` (true), the input ends or fails, or a read comes back
    // short.
    bool fill(Chunk& chunk, std::size_t& filled, std::size_t limit);
    // How far a chunk has been looked through, so that each read's bytes are looked at once.
    struct Scan {
        enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted } state = State::FieldStart;
        std::size_t scanned = 0;
        std::size_t lastRecordEnd = 0;
        bool quotes = false;
    };

    // Where the last record of the first `size` bytes ends, looking only at the bytes after
    // those scanned; 0 if none does.
    std::size_t scanForRecordEnd(const ChunkBytes& bytes, std::size_t size, Scan& scan) const;
    void scanQuoted(const ChunkBytes& bytes, std::size_t end, Scan& scan) const;
    // The separator told by the header in the input's first `filled` bytes, if they tell it.
    [[nodiscard]] std::optional<char> separatorOfHeader(const ChunkBytes& bytes, std::size_t filled) const;

    CsvReader::ReadFunction m_read;
    std::size_t m_chunkBytes;
    std::optional<char> m_separator;
    ChunkBytes m_pending;
    std::uint64_t m_bytesRead = 0;
    bool m_ended = false;
};

} // namespace quorvel::drevane::decimate
