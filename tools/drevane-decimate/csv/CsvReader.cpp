/*
 * Turns CSV bytes into records whose fields are string views, with the line and column of each
 * field at hand for error messages. Each read tries a fast split of a plain record first and falls
 * back to a state machine that takes runs of ordinary bytes at once and the rest byte by byte.
 * Both draw on one buffer, refilled from the source, and share the read position, the line count
 * and the list of lines on which fields start. The first read also settles the byte order mark,
 * the delimiter and the skipped lines, unless the reader was told beforehand that it starts
 * mid-input.
 */
#include "csv/CsvReader.h"

#include "csv/CompressedInput.h"
#include "text/ByteWords.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace quorvel::drevane::decimate {

// The padding lies past m_bufferBytes, where fillBuffer does not write. The comma is a placeholder
// until readStart finds the delimiter.
CsvReader::CsvReader(ReadFunction read, const CsvDialect& dialect, std::size_t bufferBytes)
    : m_read(std::move(read)), m_dialect(dialect),
      m_machine(CsvSyntax{dialect.delimiter.value_or(','), commentBeforeHeader(dialect)}), m_bufferBytes(bufferBytes),
      m_buffer(bufferBytes + fieldPadding)
{
}

// Marks start and header as done, so that readRecord neither looks for a byte order mark nor skips
// lines, and the comment syntax of data records holds from the first one.
void CsvReader::startMidInput()
{
    m_started = m_midInput = m_headerRead = true;
    m_machine = CsvMachine(CsvSyntax{delimiter(), m_dialect.comment});
}

// Keeps the syntax, the byte limit and the started flags, so the reader must have been started
// already. Lines and bytes count afresh for the new input.
void CsvReader::restartMidInput(ReadFunction read)
{
    m_read = std::move(read);
    m_position = m_end = m_linesEnd = 0;
    m_bytesRead = 0;
    m_shortRead = m_atEnd = m_stopped = false;
    m_state = CsvState::RecordStart;
    m_line = 1;
    m_afterCarriageReturn = false;
    m_fields.clear();
    m_fieldEnds.clear();
    m_fieldLines.clear();
    m_fieldTexts.clear();
}

void CsvReader::stopAtShortRead(std::uint64_t maxBytes)
{
    // The limit is tested before a read, not within it: with a limit of 100 and reads of 64 bytes,
    // 128 are taken before the third read is refused.
    m_maxBytesRead = maxBytes;
}

InputPosition CsvReader::fieldPosition(std::size_t index) const
{
    // An index past the recorded lines takes the last of them: with three recorded, index 5 gives
    // the third line and column 6. The list must not be empty.
    return {m_fieldLines[std::min(index, m_fieldLines.size() - 1)], index + 1};
}

bool CsvReader::readRecord()
{
    if (!m_started) {
        m_started = true;
        readStart();
    }
    if (!splitPlainRecord()) {
        if (!readRecordBytewise())
            return false;
        // Padded before the views are taken, since an append may reallocate m_fields and leave
        // them dangling. The ends do not count the padding: "abc" with ends 2 and 3 gives "ab" and
        // "c".
        m_fields.append(fieldPadding, '\0');
        m_fieldTexts.clear();
        std::size_t begin = 0;
        for (const std::size_t end : m_fieldEnds) {
            m_fieldTexts.push_back(std::string_view(m_fields).substr(begin, end - begin));
            begin = end;
        }
    }
    if (!m_headerRead) {
        m_headerRead = true;
        if (m_dialect.comment != commentBeforeHeader(m_dialect))
            m_machine = CsvMachine(CsvSyntax{delimiter(), m_dialect.comment});
    }
    return true;
}

bool CsvReader::splitPlainRecord()
{
    m_fieldTexts.clear();
    return takePlainRecord(0, byText, [this](std::size_t /*index*/, std::string_view text) {
        m_fieldTexts.push_back(text);
        return true;
    });
}

bool CsvReader::readRecordBytewise()
{
    m_fields.clear();
    m_fieldEnds.clear();
    // Holds a line for each field begun, the current one included, so its size serves as the
    // current column in errors.
    m_fieldLines.assign(1, m_line);
    m_state = CsvState::RecordStart;
    for (;;) {
        if (m_position == m_end && !fillBuffer())
            return endsAtInputEnd();
        if (appendOrdinaryBytes())
            continue;
        switch (consume(m_buffer[m_position++])) {
        case CsvStep::EndLine:
            // A blank or comment line: the record starts on a later one.
            m_fieldLines.assign(1, m_line);
            break;
        case CsvStep::EndFieldRecord:
        case CsvStep::EndRecord:
            return true;
        default:
            break;
        }
    }
}

bool CsvReader::endsAtInputEnd()
{
    // A record cut off by the byte limit is dropped without an error, even inside an open quote.
    if (m_stopped)
        return false;
    switch (m_state) {
    case CsvState::Quoted:
        throw InputError({m_fieldLines.back(), m_fieldLines.size()},
                         "the quoted field that starts here is never closed");
    case CsvState::RecordStart:
    case CsvState::LeadingSpaces:
    case CsvState::Comment:
        return false;
    case CsvState::AfterSpaces:
        return true;
    default:
        endField();
        return true;
    }
}

bool CsvReader::fillBuffer()
{
    if (m_atEnd)
        return false;
    if (m_position == m_end)
        m_position = m_end = m_linesEnd = 0;
    // Short reads matter only when a limit is set.
    if (m_maxBytesRead && (m_shortRead || m_bytesRead >= *m_maxBytesRead)) {
        m_stopped = m_atEnd = true;
        return false;
    }
    const std::size_t capacity = m_bufferBytes - m_end;
    std::size_t count = 0;
    try {
        count = m_read(m_buffer.data() + m_end, capacity);
    } catch (const std::system_error& error) {
        fail("cannot read the input: " + error.code().message());
    } catch (const UnreadFormatError& error) {
        // Must be caught before its base class CompressedInputError, whose handler would add a
        // line position.
        throw InputError({}, error.what());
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
    m_shortRead = m_shortRead || count < capacity;
    // Finds the end of the last line in the new bytes: "a,b\nc" read into an empty buffer gives 4.
    // Without a line end the earlier value stands.
    for (std::size_t end = m_end + count; end > m_end; --end) {
        if (m_buffer[end - 1] == '\n' || m_buffer[end - 1] == '\r') {
            m_linesEnd = end;
            break;
        }
    }
    m_end += count;
    m_bytesRead += count;
    return true;
}

void CsvReader::readStart()
{
    for (bool ended = false;; ended = !fillBuffer()) {
        // Only the byte order mark is consumed here; the other bytes examined are read again as
        // lines. A full buffer counts as ended, as fillBuffer would have no room to add more.
        const std::string_view unread(m_buffer.data() + m_position, m_end - m_position);
        if (const std::optional<CsvStart> start = findCsvStart(unread, ended || m_end == m_bufferBytes, m_dialect)) {
            m_position += start->byteOrderMarkBytes;
            m_skippedByteOrderMark = start->byteOrderMarkBytes != 0;
            m_machine = CsvMachine(CsvSyntax{start->delimiter, commentBeforeHeader(m_dialect)});
            break;
        }
    }
    skipLines();
}

void CsvReader::skipLines()
{
    // Counts raw line ends, whatever the quotes. With CRLF the loop stops after the last CR; the
    // LF left over is not counted again, because m_afterCarriageReturn is still set.
    while (m_line <= m_dialect.skipLines && (m_position != m_end || fillBuffer())) {
        const char c = m_buffer[m_position++];
        if (c == '\0')
            failNul();
        countLine(c);
    }
}

// Most bytes are neither separators, line ends nor quotes; a run of them goes in at once.
bool CsvReader::appendOrdinaryBytes()
{
    const char* const begin = m_buffer.data() + m_position;
    const char* const end = m_buffer.data() + m_end;
    const char* stop = begin;
    // These stop a run in each state scanned here, because consume must count the line ends and
    // reject NULs.
    std::uint8_t stops = CsvMachine::LineEnd | CsvMachine::Nul;
    switch (m_state) {
    case CsvState::Unquoted:
        stops |= CsvMachine::Separator;
        break;
    case CsvState::Quoted:
        stops |= CsvMachine::Quote;
        break;
    case CsvState::Comment:
        break;
    case CsvState::RecordStart:
        return skipBlankLines();
    default:
        return false;
    }
    while (stop != end && (m_machine.classOf(*stop) & stops) == 0)
        ++stop;
    const auto count = static_cast<std::size_t>(stop - begin);
    if (count == 0)
        return false;
    if (m_state != CsvState::Comment) {
        if (m_fields.size() + count > maxRecordBytes)
            failTooLong();
        m_fields.append(begin, count);
    }
    m_position += count;
    m_afterCarriageReturn = false;
    return true;
}

// Runs of LFs, as between the records of a file of blank lines.
bool CsvReader::skipBlankLines()
{
    // After a CR has moved m_line to 5, three LFs make it 7, as the first belongs to the CR.
    const char* const begin = m_buffer.data() + m_position;
    const char* const end = m_buffer.data() + m_end;
    const char* stop = begin;
    while (stop != end && *stop == '\n')
        ++stop;
    if (stop == begin)
        return false;
    // An LF right after a CR ends the CR's line.
    m_line += static_cast<std::uint64_t>(stop - begin) - (m_afterCarriageReturn ? 1 : 0);
    m_afterCarriageReturn = false;
    m_position += static_cast<std::size_t>(stop - begin);
    m_fieldLines.assign(1, m_line);
    return true;
}

CsvStep CsvReader::consume(char c)
{
    // Counted before the step, so that after EndLine the caller records the line that follows.
    countLine(c);
    if (c == '\0')
        failNul();
    const CsvStep step = m_machine.step(m_state, c);
    switch (step) {
    case CsvStep::Data:
        appendToField(c);
        break;
    case CsvStep::EndField:
        endField();
        // The next field may start on a later line than the record: after a quoted field with one
        // line break, it is one line further down.
        m_fieldLines.push_back(m_line);
        break;
    case CsvStep::EndFieldRecord:
        endField();
        break;
    case CsvStep::Stray:
        fail(fmt::format("{} after the closing quote of a quoted field (a quote inside one is written \"\")",
                         quotedForMessage(std::string_view(&c, 1))));
    default:
        break;
    }
    return step;
}

void CsvReader::countLine(char c)
{
    // CRLF counts once, at its CR; LF followed by CR counts twice.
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
    // Names the line where the record starts, as an unclosed quote may have carried m_line far
    // beyond it.
    throw InputError({m_fieldLines.front(), m_fieldLines.size()},
                     fmt::format("a record longer than {} bytes (is a quote never closed?)", maxRecordBytes));
}

void CsvReader::failNul() const
{
    fail("a NUL byte, which text does not hold (is the input a binary file?)");
}

void CsvReader::endField()
{
    // An empty field repeats the previous end: "a,,b" gives 1, 1, 2.
    m_fieldEnds.push_back(m_fields.size());
}

void CsvReader::fail(const std::string& message) const
{
    throw InputError({m_line, m_fieldLines.size()}, message);
}

} // namespace quorvel::drevane::decimate
