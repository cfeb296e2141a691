// Reads CSV records one at a time from a stream of bytes, through one fixed buffer, so that
// memory depends on the longest record and not on the input.
//
// The records follow the grammar of CsvSyntax.h, in the dialect given; the delimiter, when none
// is given, is told from the header line (CsvStart.h). Blank lines and comment lines are
// skipped. Lines are counted as physical lines, so a position names the line where a field
// starts. A NUL byte, which no text holds, is an error.
#pragma once

#include "csv/CsvStart.h"
#include "csv/CsvSyntax.h"
#include "csv/InputError.h"
#include "text/ByteWords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate {

class CsvReader {
public:
    // Fills `buffer` with up to `capacity` bytes and returns how many; 0 at the end of the
    // input. Throws std::system_error when reading fails.
    using ReadFunction = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    static constexpr std::size_t maxRecordBytes = 1 << 20;
    // The delimiter is told from the header line within the input's first this many bytes.
    static constexpr std::size_t headerSearchBytes = CsvStart::searchBytes;

    // A record longer than the buffer is read a byte at a time; one that tells the delimiter
    // needs headerSearchBytes.
    explicit CsvReader(ReadFunction read, const CsvDialect& dialect = CsvDialect(),
                       std::size_t bufferBytes = headerSearchBytes);

    // From now on no read follows one that came back short (a stream being written, for which the
    // next read would wait) nor one that brought the bytes read to `maxBytes`: the reader stops
    // there instead and is at its end (stopped()).
    void stopAtShortRead(std::uint64_t maxBytes);
    // The bytes continue an input whose start another reader took, after its header: no
    // byte-order mark is looked for and no line skipped, lines are counted from 1 where these
    // bytes begin, and a compressed input that fails before this reader's first line end does
    // not fail before the input's first.
    void startMidInput();
    // Once started mid-input: reads anew from `read`, bytes that continue the same input after
    // another reader's, as a reader just started mid-input would, its buffer and grammar kept.
    void restartMidInput(ReadFunction read);

    // The next record, or false at the end of the input, and at once once stopped. Throws
    // InputError for a quote that is never closed, a character after a closing quote, a NUL
    // byte, a record over maxRecordBytes, and a failed read. The fields stay valid until the
    // next call. The record that a stop cuts short is neither a record nor an error.
    [[nodiscard]] bool readRecord();
    [[nodiscard]] bool stopped() const { return m_stopped; }
    // Whether the next readRecord reads the input, which on a stream being written may wait: the
    // bytes at hand hold no line end. (A blank line, a comment or a quoted field's line end there
    // leaves the next record to be read all the same.)
    [[nodiscard]] bool nextRecordReads() const { return !m_atEnd && m_position >= m_linesEnd; }
    // Known from the first readRecord on; CsvDialect::spaceRuns for runs of spaces.
    [[nodiscard]] char delimiter() const { return m_machine.syntax().delimiter; }

    // At least this many bytes after the end of every field can be read, whatever they hold, so
    // that a field can be read a word at a time.
    static constexpr std::size_t fieldPadding = 8;

    // The next record taken where it lies, when it lies whole in the buffer, on one line and
    // without quotes, and has at least `fewestFields` fields. Each field in turn is first offered
    // to `readInPlace(index, begin, end)` (not with runs of spaces as delimiter), which may read
    // it where it starts, the buffer's bytes up to `end` and fieldPadding more readable, and
    // return where its text ends; unless a delimiter or the line end follows there, as when it
    // returns null, `onField(index, text)` sees the field's text, with fieldPadding readable
    // bytes after it, and may refuse the record by returning false. Nothing is consumed of a
    // record refused, which readRecord then reads; the fields of one taken are not kept (field()
    // no longer holds them), but its line is.
    template <typename ReadInPlace, typename OnField>
    [[nodiscard]] bool takePlainRecord(std::size_t fewestFields, ReadInPlace&& readInPlace, OnField&& onField);
    // A readInPlace that reads no field in place.
    static const char* byText(std::size_t /*index*/, const char* /*begin*/, const char* /*end*/) { return nullptr; }

    [[nodiscard]] std::size_t fieldCount() const { return m_fieldTexts.size(); }
    [[nodiscard]] std::string_view field(std::size_t index) const { return m_fieldTexts[index]; }
    // Where field `index` starts; its column is index + 1.
    [[nodiscard]] InputPosition fieldPosition(std::size_t index) const;
    [[nodiscard]] std::uint64_t recordLine() const { return m_fieldLines.front(); }

    // The bytes the read function has given so far.
    [[nodiscard]] std::uint64_t bytesRead() const { return m_bytesRead; }
    // The line the next byte lies on.
    [[nodiscard]] std::uint64_t line() const { return m_line; }
    // Known from the first readRecord on.
    [[nodiscard]] bool skippedByteOrderMark() const { return m_skippedByteOrderMark; }

private:
    // Tabs, line ends, quotes and the comma sort at or below ','; digits, letters, '.' and '-' above.
    static constexpr unsigned lastByteThatMatters = ',';

    template <bool delimiterAbove> static const char* skipOrdinaryBytes(const char* c, const char* end, char delimiter);
    // A record that takePlainRecord takes is split where it lies; false, and nothing consumed,
    // for any other.
    bool splitPlainRecord();
    // Any record, one byte at a time.
    bool readRecordBytewise();
    // Whether the bytes read of a record make one at the end of the input.
    bool endsAtInputEnd();
    bool fillBuffer();
    void readStart();
    void skipLines();
    // Takes in the bytes up to the next one that matters to the current state; false if none.
    bool appendOrdinaryBytes();
    bool skipBlankLines();
    // Consumes one byte of the current record.
    CsvStep consume(char c);
    void countLine(char c);
    void appendToField(char c);
    void endField();
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failTooLong() const;
    [[noreturn]] void failNul() const;

    ReadFunction m_read;
    CsvDialect m_dialect;
    // The comment character is '#' until the header has been read.
    CsvMachine m_machine;
    std::size_t m_bufferBytes;
    std::vector<char> m_buffer;
    std::size_t m_position = 0;
    std::size_t m_end = 0;
    // Just after the last line end in the buffer, 0 without one.
    std::size_t m_linesEnd = 0;
    std::uint64_t m_bytesRead = 0;
    // Set by stopAtShortRead: the bytes it reads at most.
    std::optional<std::uint64_t> m_maxBytesRead;
    bool m_shortRead = false;
    bool m_started = false;
    bool m_midInput = false;
    bool m_headerRead = false;
    bool m_atEnd = false;
    bool m_stopped = false;
    bool m_skippedByteOrderMark = false;

    CsvState m_state = CsvState::RecordStart;
    std::uint64_t m_line = 1;
    bool m_afterCarriageReturn = false;
    std::string m_fields;
    std::vector<std::size_t> m_fieldEnds;
    // The line where each field starts; a record that lies on one line keeps only its first.
    std::vector<std::uint64_t> m_fieldLines;
    std::vector<std::string_view> m_fieldTexts;
};

// The first byte from `c` on that may matter, skipping ordinary bytes eight at a time:
// (word - n * 0x0101...) & ~word & 0x8080... flags the first byte below n, and borrows flag
// only later bytes. A delimiter above lastByteThatMatters (the semicolon) is tested for apart:
// after xor with it, it is a byte below 1. Each test flags its first byte exactly, so both
// together do.
template <bool delimiterAbove> const char* CsvReader::skipOrdinaryBytes(const char* c, const char* end, char delimiter)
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

template <typename ReadInPlace, typename OnField>
bool CsvReader::takePlainRecord(std::size_t fewestFields, ReadInPlace&& readInPlace, OnField&& onField)
{
    if (!m_started)
        return false;
    const char* const data = m_buffer.data();
    const char* const end = data + m_end;
    const char* fieldBegin = data + m_position;
    if (fieldBegin == end || (m_machine.classOf(*fieldBegin) & (CsvMachine::LineEnd | CsvMachine::Comment)) != 0)
        return false;
    const char delimiter = this->delimiter();
    const bool spaces = delimiter == CsvDialect::spaceRuns;
    const bool delimiterAbove = static_cast<unsigned char>(delimiter) > lastByteThatMatters;
    const auto skip = [&](const char* from) {
        return delimiterAbove ? skipOrdinaryBytes<true>(from, end, delimiter)
                              : skipOrdinaryBytes<false>(from, end, delimiter);
    };
    const auto isSeparator = [&](char c) { return spaces ? c == ' ' || c == '\t' : c == delimiter; };
    // A CR ends the record only before an LF: a CR alone ends a line the bytewise reader counts.
    const auto isLineEnd = [&](const char* c) { return *c == '\n' || (*c == '\r' && c + 1 != end && c[1] == '\n'); };
    // Where the field from `fieldBegin` ends, at a separator or the line end; null for a field that
    // holds a quote, a CR alone or a NUL, or runs past the bytes at hand.
    const auto fieldEnd = [&]() -> const char* {
        for (const char* c = fieldBegin; (c = skip(c)) != end; ++c) {
            if (isSeparator(*c) || isLineEnd(c))
                return c;
            if (*c == '"' || *c == '\r' || *c == '\0')
                return nullptr;
        }
        return nullptr;
    };
    for (std::size_t fields = 0;;) {
        const char* c = spaces || fieldBegin == end ? nullptr : readInPlace(fields, fieldBegin, end);
        if (c != nullptr && c != end && *c == delimiter) {
            ++fields;
            fieldBegin = c + 1;
            continue;
        }
        if (c != nullptr && c != end && isLineEnd(c)) {
            ++fields;
        } else {
            c = fieldEnd();
            if (c == nullptr)
                return false;
            if (spaces && c == fieldBegin) {
                // Spaces that start the line or follow a field's spaces separate nothing.
                if (!isSeparator(*c) && fields == 0)
                    return false;
            } else if (!onField(fields++, std::string_view(fieldBegin, static_cast<std::size_t>(c - fieldBegin)))) {
                return false;
            }
        }
        fieldBegin = c + 1;
        if (isSeparator(*c))
            continue;
        if (fields < fewestFields)
            return false;
        m_fieldLines.assign(1, m_line);
        ++m_line;
        m_afterCarriageReturn = false;
        m_position = static_cast<std::size_t>(c - data) + (*c == '\r' ? 2 : 1);
        return true;
    }
}

} // namespace quorvel::drevane::decimate
