// Where the records of a CSV input begin and what separates their fields, told from the
// input's first bytes: a UTF-8 byte-order mark at the very start is passed over, then the lines
// the dialect skips, then blank lines and comment lines (by default those starting with '#');
// the line after them is the header, and the header tells the delimiter when none is given.
#pragma once

#include "csv/CsvSyntax.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvel::drevane::decimate {

struct CsvStart {
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // The start is looked for within the input's first this many bytes.
    static constexpr std::size_t searchBytes = 64 * 1024;

    std::size_t byteOrderMarkBytes = 0;
    // Where the header line begins, from the start of the input; where the search ended if it
    // found none.
    std::size_t header = 0;
    // The one given, else: ',' when the header line has a comma outside quoted fields; else ';'
    // when it has a semicolon, a tab when it has one, runs of spaces when they separate two
    // fields; else ',' (a single column).
    char delimiter = ',';
};

// The comment character before the header: the dialect's, or '#'.
[[nodiscard]] constexpr char commentBeforeHeader(const CsvDialect& dialect)
{
    return dialect.comment.value_or('#');
}

// The start told by `bytes`, the input's first bytes, or none while more of them may change it;
// `ended` says that the input holds no more.
[[nodiscard]] std::optional<CsvStart> findCsvStart(std::string_view bytes, bool ended, const CsvDialect& dialect);

} // namespace quorvel::drevane::decimate
