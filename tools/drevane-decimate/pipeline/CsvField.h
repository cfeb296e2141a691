// One field of the program's CSV output, double-quoted where it holds a comma, a quote or a
// line end.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

inline void appendCsvField(std::string& line, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

} // namespace quorvel::drevane::decimate
