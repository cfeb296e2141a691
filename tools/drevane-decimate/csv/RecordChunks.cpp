#include "csv/RecordChunks.h"

#include "csv/DelimiterDetection.h"

#include <algorithm>
#include <cstring>

namespace quorvel::drevane::decimate {

RecordChunks::RecordChunks(CsvReader::ReadFunction read, std::size_t chunkBytes, std::optional<char> separator)
    : m_read(std::move(read)), m_chunkBytes(std::max<std::size_t>(chunkBytes, 1)), m_separator(separator)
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
    std::size_t limit = std::max(m_chunkBytes, filled + 1);
    Scan scan;
    for (;;) {
        bytes.resize(std::max(bytes.size(), limit));
        const bool full = !m_ended && fill(chunk, filled, limit);
        if (!m_separator)
            m_separator = separatorOfHeader(bytes, filled);
        if (m_ended) {
            bytes.resize(filled);
            chunk.last = true;
            return filled != 0 || chunk.readError;
        }
        if (!m_separator) {
            if (full)
                limit = std::min(2 * limit, maxUnsplitBytes);
            continue;
        }
        if (const std::size_t end = scanForRecordEnd(bytes, filled, scan); end != 0) {
            m_pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end),
                             bytes.begin() + static_cast<std::ptrdiff_t>(filled));
            bytes.resize(end);
            return true;
        }
        if (filled >= maxUnsplitBytes) {
            bytes.resize(filled);
            chunk.unsplit = true;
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

std::size_t RecordChunks::scanForRecordEnd(const ChunkBytes& bytes, std::size_t size, Scan& scan) const
{
    if (!scan.quotes && std::memchr(bytes.data() + scan.scanned, '"', size - scan.scanned) != nullptr) {
        // Line ends before the first quote may lie inside a field that it closes: from the start.
        scan = Scan{};
        scan.quotes = true;
    }
    // A CR as the last byte may be the first half of a CRLF: it is looked at with the next read.
    const std::size_t end = size - (size != 0 && bytes[size - 1] == '\r' ? 1 : 0);
    if (scan.quotes) {
        scanQuoted(bytes, end, scan);
    } else {
        for (std::size_t index = end; index > scan.scanned; --index) {
            if (bytes[index - 1] == '\n' || bytes[index - 1] == '\r') {
                scan.lastRecordEnd = index;
                break;
            }
        }
    }
    scan.scanned = end;
    return scan.lastRecordEnd;
}

// The reader's states; a byte after a closing quote that the reader refuses ends the field
// here, the chunk's own reader reporting it.
void RecordChunks::scanQuoted(const ChunkBytes& bytes, std::size_t end, Scan& scan) const
{
    using State = Scan::State;
    for (std::size_t index = scan.scanned; index < end; ++index) {
        const char c = bytes[index];
        if (scan.state == State::Quoted) {
            if (c == '"')
                scan.state = State::QuoteInQuoted;
            continue;
        }
        if (c == '"' && scan.state != State::Unquoted) {
            scan.state = State::Quoted;
        } else if (c == *m_separator) {
            scan.state = State::FieldStart;
        } else if (c == '\n' || c == '\r') {
            scan.state = State::FieldStart;
            scan.lastRecordEnd = index + 1;
        } else {
            scan.state = State::Unquoted;
        }
    }
}

// The header reader skips a byte-order mark and looks for the header line in one buffer.
std::optional<char> RecordChunks::separatorOfHeader(const ChunkBytes& bytes, std::size_t filled) const
{
    std::string_view start(bytes.data(), filled);
    std::size_t searched = CsvReader::headerSearchBytes;
    if (start.substr(0, CsvReader::byteOrderMark.size()) == CsvReader::byteOrderMark) {
        start.remove_prefix(CsvReader::byteOrderMark.size());
        searched -= CsvReader::byteOrderMark.size();
    }
    return detectHeaderDelimiter(start.substr(0, searched), m_ended || start.size() >= searched);
}

} // namespace quorvel::drevane::decimate
