#include "csv/CsvStart.h"

#include <array>

namespace quorvel::drevane::decimate {
namespace {

// Where the `count` lines at the start of `text` end; npos if it holds fewer.
std::size_t afterLines(std::string_view text, std::uint64_t count)
{
    std::size_t position = 0;
    for (; count != 0; --count) {
        position = text.find_first_of("\r\n", position);
        if (position == std::string_view::npos)
            return position;
        position += text.compare(position, 2, "\r\n") == 0 ? 2U : 1U;
    }
    return position;
}

enum class HeaderLine { Splits, SplitsAtQuotes, Whole, GoesOn };

// Whether `delimiter` splits the line that starts `text` into two fields or more, and whether
// it then leaves a quote inside an unquoted field, as a delimiter that cuts through a quoted
// field does.
HeaderLine splitting(std::string_view text, char delimiter)
{
    const CsvSyntax syntax{delimiter, std::nullopt};
    CsvState state = CsvState::RecordStart;
    bool fieldEnded = false;
    bool split = false;
    bool quoteInside = false;
    for (const char c : text) {
        const CsvState before = state;
        switch (csvStep(state, c, syntax)) {
        case CsvStep::EndField:
            // Spaces end a field that another must follow; any other delimiter splits alone.
            split |= delimiter != CsvDialect::spaceRuns;
            fieldEnded = true;
            break;
        case CsvStep::EndFieldRecord:
        case CsvStep::EndRecord:
        case CsvStep::EndLine:
            return !split ? HeaderLine::Whole : quoteInside ? HeaderLine::SplitsAtQuotes : HeaderLine::Splits;
        case CsvStep::Stray:
            quoteInside = true;
            break;
        case CsvStep::Data:
            quoteInside |= c == '"' && state == CsvState::Unquoted;
            [[fallthrough]];
        default:
            split |= fieldEnded && before == CsvState::AfterSpaces;
            break;
        }
    }
    return HeaderLine::GoesOn;
}

} // namespace

std::optional<CsvStart> findCsvStart(std::string_view bytes, bool ended, const CsvDialect& dialect)
{
    const bool complete = ended || bytes.size() >= CsvStart::searchBytes;
    bytes = bytes.substr(0, CsvStart::searchBytes);
    CsvStart start;
    start.delimiter = dialect.delimiter.value_or(',');
    if (bytes.size() < CsvStart::byteOrderMark.size() && !complete &&
        CsvStart::byteOrderMark.substr(0, bytes.size()) == bytes)
        return std::nullopt;
    if (bytes.substr(0, CsvStart::byteOrderMark.size()) == CsvStart::byteOrderMark)
        start.byteOrderMarkBytes = CsvStart::byteOrderMark.size();

    // Blank and comment lines are told with the delimiter given, or as a comma's file.
    const CsvSyntax syntax{start.delimiter, commentBeforeHeader(dialect)};
    std::size_t header = afterLines(bytes.substr(start.byteOrderMarkBytes), dialect.skipLines);
    if (header == std::string_view::npos)
        header = bytes.size();
    else
        header += start.byteOrderMarkBytes;
    CsvState state = CsvState::RecordStart;
    std::size_t lineStart = header;
    for (; header < bytes.size(); ++header) {
        if (csvStep(state, bytes[header], syntax) == CsvStep::EndLine)
            lineStart = header + 1;
        else if (state != CsvState::RecordStart && state != CsvState::LeadingSpaces && state != CsvState::Comment)
            break;
    }
    if (header == bytes.size()) {
        start.header = bytes.size();
        return complete ? std::optional(start) : std::nullopt;
    }
    start.header = lineStart;
    if (dialect.delimiter)
        return start;

    // The first delimiter that splits the line cleanly, else the first that splits it.
    const std::string_view line = bytes.substr(lineStart);
    std::optional<char> splitAtQuotes;
    for (const char candidate : std::array{',', ';', '\t', CsvDialect::spaceRuns}) {
        const HeaderLine split = splitting(line, candidate);
        if (split == HeaderLine::GoesOn && !complete)
            return std::nullopt;
        if (split == HeaderLine::Splits) {
            start.delimiter = candidate;
            return start;
        }
        if (split == HeaderLine::SplitsAtQuotes && !splitAtQuotes)
            splitAtQuotes = candidate;
    }
    start.delimiter = splitAtQuotes.value_or(',');
    return start;
}

} // namespace quorvel::drevane::decimate
