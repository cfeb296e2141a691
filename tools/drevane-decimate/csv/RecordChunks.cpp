#include "csv/RecordChunks.h"

#include <algorithm>
#include <cstring>

namespace quorvel::drevane::decimate {
namespace {

// A CR as the last byte read may be the first half of a CRLF.
bool endsRecordAt(const std::vector<char>& bytes, std::size_t index)
{
    return bytes[index] == '\n' || (bytes[index] == '\r' && index + 1 != bytes.size());
}

} // namespace

RecordChunks::RecordChunks(CsvReader::ReadFunction read, std::size_t chunkBytes, char separator)
    : m_read(std::move(read)), m_chunkBytes(std::max<std::size_t>(chunkBytes, 1)), m_separator(separator)
{
}

bool RecordChunks::next(Chunk& chunk)
{
    chunk.bytes.assign(m_pending.begin(), m_pending.end());
    m_pending.clear();
    chunk.last = chunk.unsplit = false;
    chunk.readError = nullptr;
    std::size_t limit = std::max(m_chunkBytes, chunk.bytes.size() + 1);
    for (;;) {
        const bool full = !m_ended && fill(chunk, limit);
        if (m_ended) {
            chunk.last = true;
            return !chunk.bytes.empty() || chunk.readError;
        }
        if (const std::size_t end = lastRecordEnd(chunk.bytes); end != 0) {
            m_pending.assign(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(end), chunk.bytes.end());
            chunk.bytes.resize(end);
            return true;
        }
        if (chunk.bytes.size() >= maxUnsplitBytes) {
            chunk.unsplit = true;
            m_ended = true;
            return true;
        }
        if (full)
            limit = std::min(2 * limit, maxUnsplitBytes);
    }
}

bool RecordChunks::fill(Chunk& chunk, std::size_t limit)
{
    std::vector<char>& bytes = chunk.bytes;
    while (bytes.size() < limit) {
        const std::size_t filled = bytes.size();
        bytes.resize(limit);
        std::size_t count = 0;
        try {
            count = m_read(bytes.data() + filled, limit - filled);
        } catch (...) {
            chunk.readError = std::current_exception();
        }
        bytes.resize(filled + count);
        m_bytesRead += count;
        if (count == 0) {
            m_ended = true;
            return false;
        }
        if (count < limit - filled)
            return false;
    }
    return true;
}

std::size_t RecordChunks::lastRecordEnd(const std::vector<char>& bytes) const
{
    if (std::memchr(bytes.data(), '"', bytes.size()) == nullptr) {
        for (std::size_t end = bytes.size(); end != 0; --end) {
            if (endsRecordAt(bytes, end - 1))
                return end;
        }
        return 0;
    }
    // The reader's states; a byte after a closing quote that the reader refuses ends the
    // field here, the chunk's own reader reporting it.
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted } state = State::FieldStart;
    std::size_t last = 0;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const char c = bytes[index];
        if (state == State::Quoted) {
            if (c == '"')
                state = State::QuoteInQuoted;
            continue;
        }
        if (c == '"' && state != State::Unquoted) {
            state = State::Quoted;
            continue;
        }
        if (c == m_separator) {
            state = State::FieldStart;
        } else if (c == '\n' || c == '\r') {
            state = State::FieldStart;
            if (endsRecordAt(bytes, index))
                last = index + 1;
        } else {
            state = State::Unquoted;
        }
    }
    return last;
}

} // namespace quorvel::drevane::decimate
