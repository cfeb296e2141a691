// Chunks' cells whose storage is taken again once every segment has let go of them: a chunk
// of fresh storage would be fresh pages from the system, faulted in and zeroed, for every
// chunk of rows. The chunks in flight are few, so few ever exist. From any thread.
#pragma once

#include "input/RowCells.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quorvel::drevane::python {

class RecycledCells {
public:
    explicit RecycledCells(std::size_t quantities) : m_quantities(quantities) {}

    // Empty cells, back here when the last pointer to them goes; outlive them.
    [[nodiscard]] std::shared_ptr<decimate::RowCells> take()
    {
        std::unique_ptr<decimate::RowCells> cells;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                cells = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!cells)
            cells = std::make_unique<decimate::RowCells>(m_quantities);
        return {cells.release(), [this](decimate::RowCells* given) { giveBack(given); }};
    }

private:
    void giveBack(decimate::RowCells* given)
    {
        std::unique_ptr<decimate::RowCells> cells(given);
        cells->clear();
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(cells));
    }

    std::size_t m_quantities;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<decimate::RowCells>> m_free;
};

} // namespace quorvel::drevane::python
