#include "csv/DelimiterDetection.h"

namespace quorvel::drevane::decimate {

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

} // namespace quorvel::drevane::decimate
