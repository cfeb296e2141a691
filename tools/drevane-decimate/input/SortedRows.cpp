#include "input/SortedRows.h"

#include <algorithm>

namespace quorvel::drevane::decimate {

void SortedRows::readSource()
{
    MeasurementRow row;
    try {
        while (m_source.readRow(row))
            m_cells.append(row.line, row.ticks, row.values);
    } catch (const InputError& error) {
        m_error = error;
    }
    m_order.reserve(m_cells.size());
    for (std::size_t index = 0; index < m_cells.size(); ++index)
        m_order.emplace_back(m_cells.ticks(index), index);
    // The index breaks ties, which makes the sort stable; most recordings are in order already.
    if (!std::is_sorted(m_order.begin(), m_order.end()))
        std::sort(m_order.begin(), m_order.end());
}

bool SortedRows::readRow(MeasurementRow& row)
{
    if (!m_next) {
        readSource();
        m_next = 0;
    }
    if (*m_next == m_order.size()) {
        if (m_error)
            throw *std::exchange(m_error, std::nullopt);
        return false;
    }
    const std::size_t index = m_order[(*m_next)++].second;
    row.line = m_cells.line(index);
    row.ticks = m_cells.ticks(index);
    row.values = m_cells.values(index);
    return true;
}

} // namespace quorvel::drevane::decimate
