#include "csv/RecordRanges.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quorvel::drevane::decimate {
namespace {

// Longer than most lines, so that most cuts take one look; short beside a range, whose reading
// reads these bytes again.
constexpr std::size_t lookBytes = 1024;

} // namespace

LineStart lineStartFrom(const ReadAtFunction& readAt, std::uint64_t from)
{
    std::array<char, lookBytes> bytes{};
    // The byte before `from` may end a line.
    std::uint64_t offset = from - 1;
    for (;;) {
        const std::size_t count = readAt(bytes.data(), bytes.size(), offset);
        if (count == 0)
            return {offset, true};
        const char* const begin = bytes.data();
        const char* const end = begin + count;
        for (const char* c = std::find_if(begin, end, endsLine); c != end; c = std::find_if(c + 1, end, endsLine)) {
            const std::uint64_t after = offset + static_cast<std::uint64_t>(c - begin) + 1;
            // Between the CR and the LF of a CRLF no line starts.
            char next = '\0';
            if (*c == '\r' && (c + 1 != end ? c[1] == '\n' : readAt(&next, 1, after) == 1 && next == '\n'))
                continue;
            return {after, false};
        }
        offset += count;
    }
}

RecordRange::RecordRange(const ReadAtFunction& readAt, const CsvMachine& machine, std::uint64_t begin,
                         std::uint64_t end)
    : m_readAt(&readAt), m_recordEnds(machine), m_begin(begin), m_end(end), m_limit(end), m_position(begin)
{
}

std::size_t RecordRange::read(char* buffer, std::size_t capacity)
{
    if (m_ended || capacity == 0)
        return 0;
    if (m_position >= m_limit) {
        if (m_atRecordEnd) {
            m_ended = true;
            return 0;
        }
        // The range's end lies inside a quoted field, or the file has grown past the end it had:
        // the record goes on to a later line end. Where the look fails, the reading fails next.
        try {
            m_limit = lineStartFrom(*m_readAt, m_position + 1).offset;
        } catch (...) {
            m_limit = noEnd;
        }
    }
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_limit - m_position));
    const std::size_t count = wanted == 0 ? 0 : (*m_readAt)(buffer, wanted, m_position);
    if (count == 0) {
        m_ended = true;
        return 0;
    }
    m_atRecordEnd = m_recordEnds.lastIn(std::string_view(buffer, count)) == count;
    m_position += count;
    return count;
}

} // namespace quorvel::drevane::decimate
