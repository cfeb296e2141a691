// Which character separates the fields of a CSV file, decided from its header line.
#pragma once

#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

// ',' when the line has a comma outside double quotes; else ';' when it has a semicolon outside
// them; else a tab when it has one; else ',' (a single column).
char detectDelimiter(std::string_view headerLine);

// The delimiter of the header at the start of `text`, the input's first bytes after any
// byte-order mark: the first line that is not blank, up to its end outside quotes, or all of
// `text` once `complete` says no more will be looked at. None while the line may go on.
std::optional<char> detectHeaderDelimiter(std::string_view text, bool complete);

} // namespace quorvel::drevane::decimate
