// Rows' cells, read and checked: each row's line, time and one value per quantity, NaN where
// missing. Kept in flat arrays, so that a thread that takes them over reads them as one stream;
// the lines only from the first row that does not follow the one before on the next line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::drevane::decimate {

class RowCells {
public:
    explicit RowCells(std::size_t quantities) : m_quantities(quantities) {}

    [[nodiscard]] std::size_t size() const { return m_ticks.size(); }
    [[nodiscard]] bool empty() const { return m_ticks.empty(); }
    [[nodiscard]] std::uint64_t line(std::size_t row) const
    {
        return row < m_linesAfter ? m_firstLine + row : m_lines[row - m_linesAfter];
    }
    [[nodiscard]] unsigned long long ticks(std::size_t row) const { return m_ticks[row]; }
    [[nodiscard]] const double* values(std::size_t row) const { return m_values.data() + row * m_quantities; }

    void append(std::uint64_t line, unsigned long long ticks, const std::vector<double>& values)
    {
        append(line, ticks, values.data());
    }
    // One value per quantity from `values`.
    void append(std::uint64_t line, unsigned long long ticks, const double* values)
    {
        if (m_ticks.empty())
            m_firstLine = line;
        if (m_lines.empty() && line == m_firstLine + m_ticks.size())
            ++m_linesAfter;
        else
            m_lines.push_back(line);
        m_ticks.push_back(ticks);
        // One value, the commonest logger's row, without the call of memmove that a range takes.
        if (m_quantities == 1)
            m_values.push_back(*values);
        else
            m_values.insert(m_values.end(), values, values + m_quantities);
    }
    void reserve(std::size_t rows)
    {
        m_ticks.reserve(rows);
        m_values.reserve(rows * m_quantities);
    }
    // Keeps the storage.
    void clear()
    {
        m_linesAfter = 0;
        m_lines.clear();
        m_ticks.clear();
        m_values.clear();
    }

private:
    std::size_t m_quantities;
    // The first m_linesAfter rows lie on the lines from m_firstLine on, one after another; the
    // lines of the rows after them are listed.
    std::uint64_t m_firstLine = 0;
    std::size_t m_linesAfter = 0;
    std::vector<std::uint64_t> m_lines;
    std::vector<unsigned long long> m_ticks;
    std::vector<double> m_values;
};

} // namespace quorvel::drevane::decimate
