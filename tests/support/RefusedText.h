// A row of a parser's refusal table: the text, and the reason the parser must give for it.
#pragma once

#include <ostream>
#include <string_view>

namespace drevane_test {

struct RefusedText {
    const char* text;
    std::string_view error;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const RefusedText& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

} // namespace drevane_test
