// A measurement recorded as CSV: a header line naming the time column (any name) and the
// quantities (non-empty, unique), then one row per time with one cell per column.
#pragma once

#include "csv/CsvReader.h"
#include "input/MeasurementRows.h"
#include "input/RowCells.h"
#include "text/TimeUnits.h"

#include <vector>

namespace quorvel::drevane::decimate {

class MeasurementCsv : public MeasurementRows {
public:
    // Reads the header; an input without any line has no quantities and no rows. Throws
    // InputError for an empty or repeated quantity name.
    MeasurementCsv(CsvReader& reader, TimeUnit timeUnit);
    // Rows that continue a CSV whose header another reader took: no header is read.
    MeasurementCsv(CsvReader& reader, TimeUnit timeUnit, std::vector<Quantity> quantities);
    ~MeasurementCsv() override;

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_quantities; }
    // Throws InputError for a row with another number of cells than the header, a time that is
    // not a non-negative decimal number or lies beyond the last Timestamp, and a malformed value.
    [[nodiscard]] bool readRow(MeasurementRow& row) override;

    // Appends the next row to `cells`, or false at the end; throws as readRow does. It touches
    // nothing but the reader and `cells`, so another thread can take the cells over.
    [[nodiscard]] bool readCells(RowCells& cells);

    [[nodiscard]] CsvReader& reader() const { return m_reader; }

private:
    [[nodiscard]] std::vector<Quantity> readHeader();
    [[nodiscard]] unsigned long long readTime() const;
    void readValues(std::vector<double>& values) const;

    CsvReader& m_reader;
    TimeUnit m_timeUnit;
    std::vector<Quantity> m_quantities;
    std::vector<double> m_rowValues;
    RowCells m_cells;
};

} // namespace quorvel::drevane::decimate
