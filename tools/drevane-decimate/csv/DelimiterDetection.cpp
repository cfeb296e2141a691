#include "csv/DelimiterDetection.h"

#include <algorithm>

namespace quorvel::drevane::decimate {
namespace {

// Where the line that starts `text` ends, outside double quotes; npos when it does not end there.
std::size_t endOfLine(std::string_view text)
{
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        quoted ^= text[i] == '"';
        if (!quoted && (text[i] == '\n' || text[i] == '\r'))
            return i;
    }
    return std::string_view::npos;
}

} // namespace

char detectDelimiter(std::string_view headerLine)
{
    bool quoted = false;
    bool semicolon = false;
    bool tab = false;
    // A doubled quote inside quotes toggles twice, so counting quotes alone tells inside from out.
    for (const char c : headerLine) {
        if (c == '"')
            quoted = !quoted;
        if (quoted || c == '"')
            continue;
        if (c == ',')
            return ',';
        semicolon |= c == ';';
        tab |= c == '\t';
    }
    if (semicolon)
        return ';';
    return tab ? '\t' : ',';
}

std::optional<char> detectHeaderDelimiter(std::string_view text, bool complete)
{
    text.remove_prefix(std::min(text.find_first_not_of("\r\n"), text.size()));
    const std::size_t end = endOfLine(text);
    if (end == std::string_view::npos && !complete)
        return std::nullopt;
    return detectDelimiter(text.substr(0, end));
}

} // namespace quorvel::drevane::decimate
