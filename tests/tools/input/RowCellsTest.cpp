#include "input/RowCells.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvel::drevane::decimate;

namespace {

// The lines of rows on lines one after another are not listed; a row after a gap (a blank line,
// a comment, a quoted line end) and every row after it keep their own, and a cleared store
// starts over.
TEST(RowCellsTest, KeepsEveryRowsLineAcrossGaps)
{
    const std::vector<std::vector<std::uint64_t>> cases = {{1, 2, 3}, {5, 7, 8, 9}, {4, 5, 9, 10, 12},
                                                           {2, 2},    {9},          {3, 4, 5, 6, 1}};
    RowCells cells(2);
    for (const std::vector<std::uint64_t>& lines : cases) {
        cells.clear();
        for (const std::uint64_t line : lines) {
            const double values[] = {static_cast<double>(line), 0.5};
            cells.append(line, line * 10, values);
        }
        ASSERT_EQ(cells.size(), lines.size());
        for (std::size_t row = 0; row < lines.size(); ++row) {
            EXPECT_EQ(cells.line(row), lines[row]) << "row " << row << " of " << lines.size();
            EXPECT_EQ(cells.ticks(row), lines[row] * 10);
            EXPECT_EQ(cells.values(row)[0], static_cast<double>(lines[row]));
        }
    }
}

} // namespace
