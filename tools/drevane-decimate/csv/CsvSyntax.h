// The CSV grammar one byte at a time, shared by everything that reads records: the reader, the
// cutting of chunks for the parsing threads and the telling of the delimiter, so that all three
// agree where fields, records and quoted fields begin and end.
//
// A field that begins with a double quote runs to the next lone double quote and may hold
// delimiters, line ends and doubled quotes (""); a quote inside an unquoted field is text.
// Records end at LF, CR or CRLF (the LF then ends an empty line). A line that starts with the
// comment character holds no record. With runs of spaces as delimiter, any run of spaces and
// tabs separates two fields, and spaces at the start or end of a line separate nothing (a line
// that starts with spaces is no comment).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

// How a file writes its records, as the command line gives it.
struct CsvDialect {
    // The delimiter that stands for runs of spaces and tabs.
    static constexpr char spaceRuns = ' ';

    CsvDialect() = default;
    // A delimiter alone is a dialect.
    // NOLINTNEXTLINE(google-explicit-constructor)
    CsvDialect(std::optional<char> given) : delimiter(given) {}
    // NOLINTNEXTLINE(google-explicit-constructor)
    CsvDialect(char given) : delimiter(given) {}
    // NOLINTNEXTLINE(google-explicit-constructor)
    CsvDialect(std::nullopt_t /*told*/) : delimiter(std::nullopt) {}

    // Separates the fields; none: the header line tells.
    std::optional<char> delimiter = ',';
    // Lines starting with it hold no record; none: only lines starting with '#' before the
    // header are skipped.
    std::optional<char> comment;
    // Lines skipped at the start, whatever they hold.
    std::uint64_t skipLines = 0;
};

// What the grammar needs of a dialect once the delimiter is known.
struct CsvSyntax {
    char delimiter = ',';
    std::optional<char> comment;

    [[nodiscard]] constexpr bool separates(char c) const
    {
        return delimiter == CsvDialect::spaceRuns ? c == ' ' || c == '\t' : c == delimiter;
    }
};

enum class CsvState : std::uint8_t {
    RecordStart,
    LeadingSpaces,
    FieldStart,
    Unquoted,
    Quoted,
    QuoteInQuoted,
    AfterSpaces,
    Comment
};

// What a byte does.
enum class CsvStep : std::uint8_t {
    Data,           // a byte of the field's text
    Syntax,         // an opening or closing quote, spaces between fields, a byte of a comment
    EndField,       // a delimiter
    EndFieldRecord, // a line end after a field's text: the field and its record end
    EndRecord,      // a line end after spaces: the record's last field has ended
    EndLine,        // the line end of a line that holds no record (blank, or a comment)
    Stray,          // a byte after a closing quote that is neither a delimiter nor a line end
};

[[nodiscard]] constexpr bool endsLine(char c)
{
    return c == '\n' || c == '\r';
}

// Moves `state` on by `c`. After a stray byte the field goes on unquoted.
[[nodiscard]] constexpr CsvStep csvStep(CsvState& state, char c, const CsvSyntax& syntax)
{
    const bool separator = syntax.separates(c);
    switch (state) {
    case CsvState::Quoted:
        if (c != '"')
            return CsvStep::Data;
        state = CsvState::QuoteInQuoted;
        return CsvStep::Syntax;
    case CsvState::Comment:
        if (!endsLine(c))
            return CsvStep::Syntax;
        state = CsvState::RecordStart;
        return CsvStep::EndLine;
    case CsvState::QuoteInQuoted:
        if (c == '"') {
            state = CsvState::Quoted;
            return CsvStep::Data;
        }
        if (!separator && !endsLine(c)) {
            state = CsvState::Unquoted;
            return CsvStep::Stray;
        }
        break;
    case CsvState::RecordStart:
        if (endsLine(c))
            return CsvStep::EndLine;
        if (syntax.comment == c) {
            state = CsvState::Comment;
            return CsvStep::Syntax;
        }
        if (separator && syntax.delimiter == CsvDialect::spaceRuns) {
            state = CsvState::LeadingSpaces;
            return CsvStep::Syntax;
        }
        [[fallthrough]];
    case CsvState::FieldStart:
        if (c == '"') {
            state = CsvState::Quoted;
            return CsvStep::Syntax;
        }
        break;
    case CsvState::LeadingSpaces:
    case CsvState::AfterSpaces:
        if (separator)
            return CsvStep::Syntax;
        if (endsLine(c)) {
            const bool blank = state == CsvState::LeadingSpaces;
            state = CsvState::RecordStart;
            return blank ? CsvStep::EndLine : CsvStep::EndRecord;
        }
        if (c == '"') {
            state = CsvState::Quoted;
            return CsvStep::Syntax;
        }
        break;
    case CsvState::Unquoted:
        break;
    }
    if (separator) {
        state = syntax.delimiter == CsvDialect::spaceRuns ? CsvState::AfterSpaces : CsvState::FieldStart;
        return CsvStep::EndField;
    }
    if (endsLine(c)) {
        state = CsvState::RecordStart;
        return CsvStep::EndFieldRecord;
    }
    state = CsvState::Unquoted;
    return CsvStep::Data;
}

// csvStep as tables, made once for a syntax: each byte's class, and each state's step by class.
class CsvMachine {
public:
    // A byte's class: what csvStep looks at, and the NUL byte, which the reader refuses.
    enum Class : std::uint8_t { Quote = 1, Separator = 2, LineEnd = 4, Comment = 8, Nul = 16 };

    explicit CsvMachine(const CsvSyntax& syntax);

    [[nodiscard]] const CsvSyntax& syntax() const { return m_syntax; }
    [[nodiscard]] std::uint8_t classOf(char c) const { return m_classes[static_cast<unsigned char>(c)]; }
    [[nodiscard]] CsvStep step(CsvState& state, char c) const
    {
        const Transition transition = m_transitions[static_cast<std::size_t>(state)][classOf(c)];
        state = transition.state;
        return transition.step;
    }
    // The state after a run of bytes of class 0, none of which the grammar tells apart.
    [[nodiscard]] CsvState afterOrdinary(CsvState state) const
    {
        return m_transitions[static_cast<std::size_t>(state)][0].state;
    }

private:
    static constexpr std::size_t stateCount = static_cast<std::size_t>(CsvState::Comment) + 1;
    static constexpr std::size_t classCount = 32;
    struct Transition {
        CsvState state = CsvState::RecordStart;
        CsvStep step = CsvStep::Data;
    };

    CsvSyntax m_syntax;
    std::array<std::uint8_t, 256> m_classes{};
    std::array<std::array<Transition, classCount>, stateCount> m_transitions{};
};

// Finds where records end in bytes that arrive in pieces, carrying the state of the grammar,
// inside a quoted field or out, from each piece to the next.
class RecordEnds {
public:
    // The bytes start where a record starts. The machine outlives this.
    explicit RecordEnds(const CsvMachine& machine) : m_machine(&machine) {}

    // Looks at `bytes`, which follow those looked at before, and returns one past the last line
    // end in them outside a quoted field; npos if there is none.
    [[nodiscard]] std::size_t lastIn(std::string_view bytes);

private:
    const CsvMachine* m_machine;
    CsvState m_state = CsvState::RecordStart;
};

} // namespace quorvel::drevane::decimate
