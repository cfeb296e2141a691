#include "csv/CsvReader.h"

#include "csv/CompressedInput.h"
#include "csv/DelimiterDetection.h"
#include "text/ByteWords.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace quorvel::drevane::decimate {
namespace {

bool endsLine(char c)
{
    return c == '\n' || c == '\r';
}

// Tabs, line ends, quotes and the comma sort at or below ','; digits, letters, '.' and '-' above.
constexpr unsigned lastByteThatMatters = ',';

// The first byte from `c` on that may matter, skipping ordinary bytes eight at a time:
// (word - n * 0x0101...) & ~word & 0x8080... flags the first byte below n, and borrows flag
// only later bytes. A delimiter above lastByteThatMatters (the semicolon) is tested for apart:
// after xor with it, it is a byte below 1. Each test flags its first byte exactly, so both
// together do.
template <bool delimiterAbove> const char* skipOrdinaryBytes(const char* c, const char* end, char delimiter)
{
    const ByteWord delimiters = eachByte(static_cast<unsigned char>(delimiter));
    for (; end - c >= 8; c += 8) {
        const ByteWord word = loadWord(c);
        ByteWord below = (word - eachByte(lastByteThatMatters + 1)) & ~word;
        if constexpr (delimiterAbove) {
            const ByteWord apart = word ^ delimiters;
            below |= (apart - eachByte(1)) & ~apart;
        }
        if ((below & highBits) != 0)
            return c + firstFlaggedByte(below & highBits);
    }
    while (c != end && static_cast<unsigned char>(*c) > lastByteThatMatters && (!delimiterAbove || *c != delimiter))
        ++c;
    return c;
}

} // namespace

CsvReader::CsvReader(ReadFunction read, std::optional<char> delimiter, std::size_t bufferBytes)
    : m_read(std::move(read)), m_detectDelimiter(!delimiter), m_delimiter(delimiter.value_or(',')),
      m_bufferBytes(bufferBytes), m_buffer(bufferBytes + fieldPadding)
{
}

void CsvReader::setBeforeRead(BeforeRead beforeRead)
{
    m_beforeRead = std::move(beforeRead);
}

void CsvReader::setSourceBytes(std::function<std::uint64_t()> sourceBytes)
{
    m_sourceBytes = std::move(sourceBytes);
}

InputPosition CsvReader::fieldPosition(std::size_t index) const
{
    return {m_fieldLines[std::min(index, m_fieldLines.size() - 1)], index + 1};
}

bool CsvReader::readRecord()
{
    if (!m_started) {
        m_started = true;
        skipByteOrderMark();
        if (m_detectDelimiter)
            detectDelimiterOfHeader();
    }
    if (splitPlainRecord())
        return true;
    if (!readRecordBytewise())
        return false;
    m_fields.append(fieldPadding, '\0');
    m_fieldTexts.clear();
    std::size_t begin = 0;
    for (const std::size_t end : m_fieldEnds) {
        m_fieldTexts.push_back(std::string_view(m_fields).substr(begin, end - begin));
        begin = end;
    }
    return true;
}

bool CsvReader::splitPlainRecord()
{
    const char* const data = m_buffer.data();
    const char* const end = data + m_end;
    const char* fieldBegin = data + m_position;
    if (fieldBegin == end || endsLine(*fieldBegin))
        return false;
    m_fieldTexts.clear();
    const bool delimiterAbove = static_cast<unsigned char>(m_delimiter) > lastByteThatMatters;
    const auto skip = [&](const char* from) {
        return delimiterAbove ? skipOrdinaryBytes<true>(from, end, m_delimiter)
                              : skipOrdinaryBytes<false>(from, end, m_delimiter);
    };
    for (const char* c = fieldBegin; (c = skip(c)) != end; ++c) {
        const bool crlf = *c == '\r' && c + 1 != end && c[1] == '\n';
        if (*c != m_delimiter && *c != '\n' && !crlf) {
            if (*c == '\0')
                failNulByte({m_line, m_fieldTexts.size() + 1});
            if (*c == '"' || *c == '\r')
                return false;
            continue;
        }
        m_fieldTexts.emplace_back(fieldBegin, static_cast<std::size_t>(c - fieldBegin));
        fieldBegin = c + 1;
        if (*c == m_delimiter)
            continue;
        m_fieldLines.assign(1, m_line);
        ++m_line;
        m_afterCarriageReturn = false;
        m_position = static_cast<std::size_t>(c - data) + (crlf ? 2 : 1);
        return true;
    }
    return false;
}

bool CsvReader::readRecordBytewise()
{
    for (;;) {
        m_fields.clear();
        m_fieldEnds.clear();
        m_fieldLines.assign(1, m_line);
        m_state = State::FieldStart;
        bool blank = true;
        for (;;) {
            if (m_position == m_end && !fillBuffer()) {
                if (m_stopped)
                    return false;
                if (m_state == State::Quoted)
                    throw InputError({m_fieldLines.back(), m_fieldLines.size()},
                                     "the quoted field that starts here is never closed");
                if (blank)
                    return false;
                endField();
                return true;
            }
            if (appendOrdinaryBytes()) {
                blank = false;
                continue;
            }
            if (consume(m_buffer[m_position++]))
                break;
            blank = false;
        }
        if (!blank)
            return true;
    }
}

bool CsvReader::fillBuffer()
{
    if (m_atEnd)
        return false;
    if (m_position == m_end)
        m_position = m_end = 0;
    if (m_beforeRead && !m_beforeRead()) {
        m_stopped = m_atEnd = true;
        return false;
    }
    std::size_t count = 0;
    try {
        count = m_read(m_buffer.data() + m_end, m_bufferBytes - m_end);
    } catch (const std::system_error& error) {
        fail("cannot read the input: " + error.code().message());
    } catch (const CompressedInputError& error) {
        // Every line before the fault has been read; the one it cuts short is lost.
        const std::uint64_t complete = m_line - 1;
        throw InputError({complete, 0},
                         fmt::format("{} {}", error.what(),
                                     complete == 0 && !m_midInput ? "before the end of the first line"
                                                                  : "after this line, the last complete one"));
    }
    if (count == 0) {
        m_atEnd = true;
        return false;
    }
    m_end += count;
    m_bytesRead += count;
    return true;
}

void CsvReader::skipByteOrderMark()
{
    while (m_end - m_position < byteOrderMark.size() && fillBuffer()) {
    }
    m_skippedByteOrderMark = m_end - m_position >= byteOrderMark.size() &&
                             std::memcmp(m_buffer.data() + m_position, byteOrderMark.data(), byteOrderMark.size()) == 0;
    if (m_skippedByteOrderMark)
        m_position += byteOrderMark.size();
}

// The header is read into the buffer up to its end, or as much of it as the buffer holds.
void CsvReader::detectDelimiterOfHeader()
{
    bool complete = false;
    for (;;) {
        const std::string_view unread(m_buffer.data() + m_position, m_end - m_position);
        if (const std::optional<char> delimiter = detectHeaderDelimiter(unread, complete || m_end == m_bufferBytes)) {
            m_delimiter = *delimiter;
            return;
        }
        complete = !fillBuffer();
    }
}

// Most bytes are neither separators, line ends nor quotes; a run of them goes in at once.
bool CsvReader::appendOrdinaryBytes()
{
    if (m_state != State::Unquoted && m_state != State::Quoted)
        return false;
    const char* const begin = m_buffer.data() + m_position;
    const char* const end = m_buffer.data() + m_end;
    const bool quoted = m_state == State::Quoted;
    const char* stop = begin;
    while (stop != end && *stop != '\n' && *stop != '\r' && *stop != '\0' && *stop != (quoted ? '"' : m_delimiter))
        ++stop;
    const auto count = static_cast<std::size_t>(stop - begin);
    if (count == 0)
        return false;
    if (m_fields.size() + count > maxRecordBytes)
        failTooLong();
    m_fields.append(begin, count);
    m_position += count;
    m_afterCarriageReturn = false;
    return true;
}

bool CsvReader::consume(char c)
{
    if (c == '\0')
        failNulByte({m_line, m_fieldLines.size()});
    countLine(c);
    switch (m_state) {
    case State::FieldStart:
        if (c == '"') {
            m_state = State::Quoted;
            return false;
        }
        m_state = State::Unquoted;
        [[fallthrough]];
    case State::Unquoted:
        break;
    case State::Quoted:
        if (c == '"')
            m_state = State::QuoteInQuoted;
        else
            appendToField(c);
        return false;
    case State::QuoteInQuoted:
        if (c == '"') {
            appendToField(c);
            m_state = State::Quoted;
            return false;
        }
        if (c != m_delimiter && !endsLine(c))
            fail(fmt::format("{} after the closing quote of a quoted field (a quote inside one is written \"\")",
                             quotedForMessage(std::string_view(&c, 1))));
        break;
    }
    if (c == m_delimiter) {
        endField();
        m_fieldLines.push_back(m_line);
        m_state = State::FieldStart;
        return false;
    }
    if (endsLine(c)) {
        endField();
        return true;
    }
    appendToField(c);
    return false;
}

void CsvReader::countLine(char c)
{
    if (c == '\r' || (c == '\n' && !m_afterCarriageReturn))
        ++m_line;
    m_afterCarriageReturn = c == '\r';
}

void CsvReader::appendToField(char c)
{
    if (m_fields.size() == maxRecordBytes)
        failTooLong();
    m_fields.push_back(c);
}

void CsvReader::failTooLong() const
{
    throw InputError({m_fieldLines.front(), m_fieldLines.size()},
                     fmt::format("a record longer than {} bytes (is a quote never closed?)", maxRecordBytes));
}

void CsvReader::failNulByte(InputPosition position)
{
    throw InputError(position, "a NUL byte, which text does not hold (is the input a binary file?)");
}

void CsvReader::endField()
{
    m_fieldEnds.push_back(m_fields.size());
}

void CsvReader::fail(const std::string& message) const
{
    throw InputError({m_line, m_fieldLines.size()}, message);
}

} // namespace quorvel::drevane::decimate
