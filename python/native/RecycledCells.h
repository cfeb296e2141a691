// Chunks' cells whose storage is taken again once every segment has let go of them: a chunk
// of fresh storage would be fresh pages from the system, faulted in and zeroed, for every
// chunk of rows. The chunks in flight are few, so few ever exist. From any thread.
#pragma once

#include "input/BoundedQueue.h"
#include "input/RowCells.h"

#include <limits>
#include <memory>

namespace quorvel::drevane::python {

class RecycledCells {
public:
    explicit RecycledCells(std::size_t quantities) : m_quantities(quantities) {}

    // Empty cells, back here when the last pointer to them goes; outlive them.
    [[nodiscard]] std::shared_ptr<decimate::RowCells> take()
    {
        std::unique_ptr<decimate::RowCells> cells;
        if (!m_free.tryPop(cells))
            cells = std::make_unique<decimate::RowCells>(m_quantities);
        return {cells.release(), [this](decimate::RowCells* given) { giveBack(given); }};
    }

private:
    void giveBack(decimate::RowCells* given)
    {
        std::unique_ptr<decimate::RowCells> cells(given);
        cells->clear();
        m_free.push(std::move(cells));
    }

    std::size_t m_quantities;
    decimate::BoundedQueue<std::unique_ptr<decimate::RowCells>> m_free{std::numeric_limits<std::size_t>::max()};
};

} // namespace quorvel::drevane::python
