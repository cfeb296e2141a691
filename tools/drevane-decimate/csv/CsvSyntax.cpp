#include "csv/CsvSyntax.h"

#include <cstring>
#include <utility>

namespace quorvel::drevane::decimate {

CsvMachine::CsvMachine(const CsvSyntax& syntax) : m_syntax(syntax)
{
    const auto classOfByte = [&syntax](char c) {
        return static_cast<std::uint8_t>((c == '"' ? Quote : 0) | (syntax.separates(c) ? Separator : 0) |
                                         (endsLine(c) ? LineEnd : 0) | (syntax.comment == c ? Comment : 0) |
                                         (c == '\0' ? Nul : 0));
    };
    // Every byte of a class steps alike, so that a class's transitions are those of any of its
    // bytes; classes that no byte has keep the default. A reader is made for every chunk of the
    // input, so only the few bytes that may have a class are looked at: the others have none.
    std::array<bool, classCount> seen{};
    const auto addClass = [&](char c, std::uint8_t classOfC) {
        if (std::exchange(seen[classOfC], true))
            return;
        for (std::size_t state = 0; state < stateCount; ++state) {
            Transition& transition = m_transitions[state][classOfC];
            transition.state = static_cast<CsvState>(state);
            transition.step = csvStep(transition.state, c, syntax);
        }
    };
    for (const char c : {'"', '\n', '\r', '\0', ' ', '\t', syntax.delimiter, syntax.comment.value_or('"')}) {
        m_classes[static_cast<unsigned char>(c)] = classOfByte(c);
        addClass(c, classOfByte(c));
    }
    char ordinary = 'a';
    while (classOfByte(ordinary) != 0)
        ++ordinary;
    addClass(ordinary, 0);
}

std::size_t RecordEnds::lastIn(std::string_view bytes)
{
    std::size_t last = std::string_view::npos;
    std::size_t index = 0;
    // Without a quote every line end ends a line outside quoted fields: only the bytes after
    // the last one are stepped through, to know the state after them.
    if (m_state != CsvState::Quoted && m_state != CsvState::QuoteInQuoted &&
        std::memchr(bytes.data(), '"', bytes.size()) == nullptr) {
        const std::size_t lineEnd = bytes.find_last_of("\r\n");
        if (lineEnd != std::string_view::npos) {
            last = index = lineEnd + 1;
            m_state = CsvState::RecordStart;
        }
    }
    // Runs of bytes that go on a field are skipped: only the bytes between them are stepped.
    CsvState state = m_state;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* c = begin + index; c != end;) {
        const char* const run = c;
        if (state == CsvState::Quoted) {
            while (c != end && *c != '"')
                ++c;
            if (c == end)
                break;
            // The quote steps as csvStep has it.
            state = CsvState::QuoteInQuoted;
            ++c;
            continue;
        } else {
            while (c != end && m_machine->classOf(*c) == 0)
                ++c;
            if (c != run)
                state = m_machine->afterOrdinary(state);
        }
        if (c == end)
            break;
        const CsvStep step = m_machine->step(state, *c++);
        if (step == CsvStep::EndFieldRecord || step == CsvStep::EndRecord || step == CsvStep::EndLine)
            last = static_cast<std::size_t>(c - begin);
    }
    m_state = state;
    return last;
}

} // namespace quorvel::drevane::decimate
