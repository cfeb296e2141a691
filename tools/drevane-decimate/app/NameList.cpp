/*
 * Splits a list option's text into names in one pass from left to right. parseNameList asks a
 * ListReader for one name at a time; readName takes a plain name up to the next comma or leaves a
 * quoted one to readQuoted, and a name read either way goes through endOfName, which steps over
 * the comma. The reader's position carries the progress between these calls, and the first error
 * ends the parse with no names.
 */
#include "app/NameList.h"

#include "text/DecimalTicks.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorvel::drevane::decimate {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

class ListReader {
public:
    explicit ListReader(std::string_view list) : m_list(list) {}

    [[nodiscard]] bool atEnd() const { return m_position == m_list.size(); }

    // The next name, its quotes taken away, and the comma after it; false with `error` set for
    // a name that is not written as a header's is.
    bool readName(std::string& name, std::string& error)
    {
        skipBlanks();
        if (m_position < m_list.size() && m_list[m_position] == '"')
            return readQuoted(name, error);
        // The last name has no comma after it: find then gives npos, which min turns into the
        // list's end. In "x, y" the first name ends at 1, and the second runs from 3, past the
        // blank, to 4.
        const std::size_t end = std::min(m_list.find(',', m_position), m_list.size());
        name = std::string(trimBlanks(m_list.substr(m_position, end - m_position)));
        m_position = end;
        return endOfName(name, error);
    }

private:
    bool readQuoted(std::string& name, std::string& error)
    {
        name.clear();
        for (std::size_t c = m_position + 1;; ++c) {
            if (c == m_list.size()) {
                error = fmt::format("\"{}\" has a quote that is never closed", m_list);
                return false;
            }
            if (m_list[c] != '"') {
                name += m_list[c];
                continue;
            }
            // Two quotes in a row stand for one and the name goes on; the extra step skips the
            // second of them, so "a""b" gives a"b.
            if (c + 1 < m_list.size() && m_list[c + 1] == '"') {
                name += '"';
                ++c;
                continue;
            }
            m_position = c + 1;
            break;
        }
        skipBlanks();
        if (m_position < m_list.size() && m_list[m_position] != ',') {
            error = fmt::format(
                "\"{}\" has text after the closing quote of a name (a quote inside one is written \"\")", m_list);
            return false;
        }
        name = std::string(trimBlanks(name));
        return endOfName(name, error);
    }

    bool endOfName(const std::string& name, std::string& error)
    {
        if (name.empty()) {
            error = fmt::format("\"{}\" has an empty name", m_list);
            return false;
        }
        if (m_position < m_list.size()) {
            ++m_position; // the comma
            // A comma at the very end leaves an empty name behind it. The caller's loop stops at
            // atEnd() and would not ask for that name, so it is refused here.
            if (atEnd()) {
                error = fmt::format("\"{}\" has an empty name", m_list);
                return false;
            }
        }
        return true;
    }

    void skipBlanks()
    {
        while (m_position < m_list.size() && isBlank(m_list[m_position]))
            ++m_position;
    }

    std::string_view m_list;
    std::size_t m_position = 0;
};

} // namespace

NameList parseNameList(std::string_view list)
{
    NameList parsed;
    ListReader reader(list);
    // The body runs once even for an empty list, which is thus refused for its empty name.
    do {
        std::string name;
        if (!reader.readName(name, parsed.error))
            return {{}, parsed.error};
        if (std::find(parsed.names.begin(), parsed.names.end(), name) != parsed.names.end())
            return {{}, fmt::format("\"{}\" is given twice", name)};
        parsed.names.push_back(std::move(name));
    } while (!reader.atEnd());
    return parsed;
}

} // namespace quorvel::drevane::decimate
