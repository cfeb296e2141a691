// The names of a list option (--columns, --exclude, --na), written as a CSV header line writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate {

struct NameList {
    std::vector<std::string> names;
    // Why the list is refused; empty when it is not.
    std::string error;
};

// Comma-separated names, each given once and none empty. A name that holds a comma or a quote
// is written in double quotes, a quote in it doubled ("x,y", "say ""hi"""). Blanks around a name
// or its quotes are left out, as they are around the header's names.
[[nodiscard]] NameList parseNameList(std::string_view list);

} // namespace quorvel::drevane::decimate
