/*
 * Each call of next() starts with the bytes left over from the chunk before, reads more behind
 * them, cuts after the last record end found and keeps the remainder in m_pending. No cut is
 * looked for until the first bytes have told the header's start and delimiter; the machine made
 * then serves the later chunks too. The calls build on each other's state, so one thread at a time
 * makes them.
 */
#include "csv/RecordChunks.h"

#include <algorithm>
#include <cstring>

namespace quorvel::drevane::decimate {

RecordChunks::RecordChunks(CsvReader::ReadFunction read, std::size_t chunkBytes, const CsvDialect& dialect)
    : m_read(std::move(read)), m_chunkBytes(std::max<std::size_t>(chunkBytes, 1)), m_dialect(dialect)
{
}

bool RecordChunks::next(Chunk& chunk)
{
    ChunkBytes& bytes = chunk.bytes;
    bytes.assign(m_pending.begin(), m_pending.end());
    m_pending.clear();
    chunk.last = chunk.unsplit = false;
    chunk.readError = nullptr;
    // The bytes grow only with the limit, and the reads fill them up to `filled`.
    std::size_t filled = bytes.size();
    // Leaves room for at least one new byte: with 100 bytes pending and chunks of 64, the limit is
    // 101.
    std::size_t limit = std::max(m_chunkBytes, filled + 1);
    // Every chunk but the first starts where a record does.
    m_recordEnds.reset();
    m_scanned = m_lastRecordEnd = 0;
    if (m_machine)
        m_recordEnds.emplace(*m_machine);
    for (;;) {
        bytes.resize(std::max(bytes.size(), limit));
        const bool full = !m_ended && fill(chunk, filled, limit);
        if (!m_start && (m_start = findCsvStart(std::string_view(bytes.data(), filled), m_ended, m_dialect))) {
            m_dialect.delimiter = m_start->delimiter;
            m_recordEnds.emplace(m_machine.emplace(CsvSyntax{separator(), m_dialect.comment}));
            m_scanned = m_start->header;
        }
        if (m_ended) {
            bytes.resize(filled);
            chunk.last = true;
            // The last chunk may lack a final line end. An empty one is still handed on when it
            // carries a read error.
            return filled != 0 || chunk.readError;
        }
        if (!m_start) {
            if (full)
                limit = std::min(2 * limit, maxUnsplitBytes);
            continue;
        }
        if (const std::size_t end = scanForRecordEnd(bytes, filled); end != 0) {
            // The remainder is copied out before the resize drops it.
            m_pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end),
                             bytes.begin() + static_cast<std::ptrdiff_t>(filled));
            bytes.resize(end);
            return true;
        }
        if (filled >= maxUnsplitBytes) {
            bytes.resize(filled);
            chunk.unsplit = true;
            // Makes the following call return false, since the rest of the input goes through
            // readRest().
            m_ended = true;
            return true;
        }
        if (full)
            limit = std::min(2 * limit, maxUnsplitBytes);
    }
}

bool RecordChunks::fill(Chunk& chunk, std::size_t& filled, std::size_t limit)
{
    while (filled < limit) {
        std::size_t count = 0;
        try {
            count = m_read(chunk.bytes.data() + filled, limit - filled);
        } catch (...) {
            // `count` is still 0 here, so a failure ends the input below, and the bytes read
            // before it are still handed on.
            chunk.readError = std::current_exception();
        }
        filled += count;
        m_bytesRead += count;
        if (count == 0)
            m_ended = true;
        if (count == 0 || filled < limit)
            return false;
    }
    return true;
}

std::size_t RecordChunks::scanForRecordEnd(const ChunkBytes& bytes, std::size_t size)
{
    // A CR as the last byte may be the first half of a CRLF: it is looked at with the next read.
    const std::size_t end = size - (size != 0 && bytes[size - 1] == '\r' ? 1 : 0);
    if (end > m_scanned) {
        const std::size_t last = m_recordEnds->lastIn(std::string_view(bytes.data() + m_scanned, end - m_scanned));
        // lastIn() counts from the first unscanned byte: with 100 scanned and 20 returned, the
        // record ends at 120.
        if (last != std::string_view::npos)
            m_lastRecordEnd = m_scanned + last;
        m_scanned = end;
    }
    return m_lastRecordEnd;
}

} // namespace quorvel::drevane::decimate
