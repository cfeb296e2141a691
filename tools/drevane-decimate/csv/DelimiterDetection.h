// Which character separates the fields of a CSV file, decided from its header line.
#pragma once

#include <string_view>

namespace quorvel::drevane::decimate {

// ',' when the line has a comma outside double quotes; else ';' when it has a semicolon outside
// them; else a tab when it has one; else ',' (a single column).
char detectDelimiter(std::string_view headerLine);

} // namespace quorvel::drevane::decimate
