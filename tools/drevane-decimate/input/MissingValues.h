// The texts that stand for a missing value in a value cell: an empty cell and the markers that
// spreadsheets, statistics programs and databases write (NA, N/A, null, NaN, -), and the
// sentinels a recording uses (-999), which are compared as numbers where they are numbers, so
// that -1.00e+00 and -1 are one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate {

class MissingValues {
public:
    // The usual markers and `sentinels` besides; a sentinel that reads as a number matches
    // every cell of that value.
    explicit MissingValues(const std::vector<std::string>& sentinels = {});

    // The cell, without the blanks around it, is one of the texts.
    [[nodiscard]] bool isMarker(std::string_view cell) const;
    // A number read from a cell is one of the numeric sentinels.
    [[nodiscard]] bool isSentinel(double value) const
    {
        for (const double sentinel : m_numbers) {
            if (value == sentinel)
                return true;
        }
        return false;
    }
    [[nodiscard]] bool hasNumbers() const { return !m_numbers.empty(); }

private:
    std::vector<std::string> m_texts;
    std::vector<double> m_numbers;
};

} // namespace quorvel::drevane::decimate
