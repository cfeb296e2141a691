// A measurement recorded as CSV: a header line naming the time column (any name) and the
// quantities (non-empty, unique), then one row per time with one cell per column.
#pragma once

#include "CsvReader.h"
#include "MeasurementRows.h"
#include "RecycledValues.h"
#include "TimeParsing.h"

#include <vector>

namespace quorvel::drevane::decimate {

// One row's cells, read and checked: its time and one value per quantity, NaN where missing.
struct RowCells {
    std::uint64_t line = 0;
    unsigned long long ticks = 0;
    std::vector<double> values;
};

class MeasurementCsv : public MeasurementRows {
public:
    // Reads the header; an input without any line has no quantities and no rows. Throws
    // InputError for an empty or repeated quantity name.
    MeasurementCsv(CsvReader& reader, TimeUnit timeUnit);
    ~MeasurementCsv() override;

    const std::vector<Quantity>& quantities() const override { return m_quantities; }
    // Throws InputError for a row with another number of cells than the header, a time that is
    // not a non-negative decimal number or lies beyond the last Timestamp, and a malformed value.
    bool readRow(MeasurementRow& row) override;

    // readRow in two steps, the first of which touches no shared state, so that it can run in
    // another thread than the second, which must be the thread that releases the rows' items.
    // Throws as readRow does.
    bool readCells(RowCells& cells);
    void fillRow(const RowCells& cells, MeasurementRow& row);

private:
    std::vector<Quantity> readHeader();
    unsigned long long readTime() const;
    void readValues(std::vector<double>& values) const;
    // Any value but a plain decimal; throws InputError for a malformed one.
    double readOtherValue(std::size_t field) const;

    CsvReader& m_reader;
    TimeUnit m_timeUnit;
    std::vector<Quantity> m_quantities;
    RecycledValues m_values;
    RowCells m_cells;
};

} // namespace quorvel::drevane::decimate
