// Every row of another source, held in memory and sorted by time, so that a recording written
// newest first, or of runs one after another, decimates as if it had been written in order.
// Stable: rows of one time keep their input order. The source's error, if any, comes after
// every row before it, sorted.
#pragma once

#include "csv/InputError.h"
#include "input/MeasurementRows.h"
#include "input/RowCells.h"

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::drevane::decimate {

class SortedRows : public MeasurementRows {
public:
    explicit SortedRows(MeasurementRows& source) : m_source(source), m_cells(source.quantities().size()) {}

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_source.quantities(); }
    [[nodiscard]] TimeFormat timeFormat() const override { return m_source.timeFormat(); }
    // The first call reads the whole source.
    [[nodiscard]] bool readRow(MeasurementRow& row) override;

private:
    void readSource();

    MeasurementRows& m_source;
    RowCells m_cells;
    // By time, then by input order: each row's time and its index in m_cells.
    std::vector<std::pair<unsigned long long, std::size_t>> m_order;
    std::optional<std::size_t> m_next;
    std::optional<InputError> m_error;
};

} // namespace quorvel::drevane::decimate
