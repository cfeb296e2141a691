// The first rows of a CSV, read ahead of the reading proper to tell which columns hold text and
// how the header's names are written; the reading then gets every byte again from the start,
// so that it meets each error in its place and reads alike on any number of threads.
#pragma once

#include "input/MeasurementCsv.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate {

struct ColumnSample {
    // As given, with the columns that hold text.
    CsvSettings settings;
    // Their names, in the order of the header.
    std::vector<std::string> textColumns;
    bool namesReadAsLatin1 = false;
};

// The rows sampled, at most: fewer when a read comes back short (a stream being written, which
// must not wait for them) or the rows are long.
inline constexpr std::size_t sampleRows = 1000;
inline constexpr std::size_t sampleBytes = std::size_t{1} << 20;

// Reads the header and the first rows through `read`, and replaces it with one that hands over
// the same bytes again and then the rest. Text columns are told only where settings.columns is
// empty: a column whose cells are text or missing, no number among them. A column
// of numbers with text among them is read, and the text is an error in its place. Throws InputError for a
// header that MeasurementCsv refuses.
[[nodiscard]] ColumnSample sampleColumns(CsvReader::ReadFunction& read, const CsvDialect& dialect,
                                         const CsvSettings& settings);

} // namespace quorvel::drevane::decimate
