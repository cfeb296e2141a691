// Rows' cells, read and checked: each row's line, time and one value per quantity, NaN where
// missing. Kept in flat arrays, so that a thread that takes them over reads them as one stream.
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
    [[nodiscard]] std::uint64_t line(std::size_t row) const { return m_lines[row]; }
    [[nodiscard]] unsigned long long ticks(std::size_t row) const { return m_ticks[row]; }
    [[nodiscard]] const double* values(std::size_t row) const { return m_values.data() + row * m_quantities; }

    void append(std::uint64_t line, unsigned long long ticks, const std::vector<double>& values)
    {
        append(line, ticks, values.data());
    }
    // One value per quantity from `values`.
    void append(std::uint64_t line, unsigned long long ticks, const double* values)
    {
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
        m_lines.reserve(rows);
        m_ticks.reserve(rows);
        m_values.reserve(rows * m_quantities);
    }
    // Keeps the storage.
    void clear()
    {
        m_lines.clear();
        m_ticks.clear();
        m_values.clear();
    }

private:
    std::size_t m_quantities;
    std::vector<std::uint64_t> m_lines;
    std::vector<unsigned long long> m_ticks;
    std::vector<double> m_values;
};

} // namespace quorvel::drevane::decimate
