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
#include <vector>

namespace quorvel::drevane::decimate {

class RecordChunks {
public:
    // A chunk that finds no record end in this many bytes is handed on unsplit with the rest of
    // the input after it, so that memory stays bounded whatever the input holds.
    static constexpr std::size_t maxUnsplitBytes = 2 * CsvReader::maxRecordBytes;

    struct Chunk {
        std::vector<char> bytes;
        // The input ends after the bytes: at its end, or where a read threw readError.
        bool last = false;
        std::exception_ptr readError;
        // No record end was found: the rest of the input follows the bytes, through readRest().
        bool unsplit = false;
    };

    // Reads up to `chunkBytes` at a time, more while a chunk holds no record end. A short read
    // hands on the records read so far, so a stream being written is not held back.
    RecordChunks(CsvReader::ReadFunction read, std::size_t chunkBytes, char separator = ',');

    // The next chunk, in `chunk`'s storage; false after the last one.
    [[nodiscard]] bool next(Chunk& chunk);
    // The input after an unsplit chunk.
    [[nodiscard]] std::size_t readRest(char* buffer, std::size_t capacity) { return m_read(buffer, capacity); }

    [[nodiscard]] std::uint64_t bytesRead() const { return m_bytesRead; }

private:
    // Reads until the chunk holds `limit` bytes (true), the input ends or fails, or a read comes
    // back short.
    bool fill(Chunk& chunk, std::size_t limit);
    // Where the last record of `bytes` ends; 0 if none does.
    [[nodiscard]] std::size_t lastRecordEnd(const std::vector<char>& bytes) const;

    CsvReader::ReadFunction m_read;
    std::size_t m_chunkBytes;
    char m_separator;
    std::vector<char> m_pending;
    std::uint64_t m_bytesRead = 0;
    bool m_ended = false;
};

} // namespace quorvel::drevane::decimate
