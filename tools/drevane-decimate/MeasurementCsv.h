// A measurement recorded as CSV: a header line naming the time column (any name) and the
// quantities (non-empty, unique), then one row per time with one cell per column.
#pragma once

#include "CsvReader.h"
#include "MeasurementRows.h"
#include "RecycledValues.h"
#include "TimeParsing.h"

#include <vector>

namespace quorvel::drevane::decimate {

// Rows' cells, read and checked: each row's line, time and one value per quantity, NaN where
// missing. Kept in flat arrays, so that a thread that takes them over reads them as one stream.
class RowCells {
public:
    explicit RowCells(std::size_t quantities) : m_quantities(quantities) {}

    std::size_t size() const { return m_ticks.size(); }
    std::uint64_t line(std::size_t row) const { return m_lines[row]; }
    unsigned long long ticks(std::size_t row) const { return m_ticks[row]; }
    const double* values(std::size_t row) const { return m_values.data() + row * m_quantities; }

    void append(std::uint64_t line, unsigned long long ticks, const std::vector<double>& values)
    {
        m_lines.push_back(line);
        m_ticks.push_back(ticks);
        m_values.insert(m_values.end(), values.begin(), values.end());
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
    // readCells appends a row to `cells` once it is whole; it throws as readRow does.
    bool readCells(RowCells& cells);
    void fillRow(const RowCells& cells, std::size_t index, MeasurementRow& row);

private:
    std::vector<Quantity> readHeader();
    bool readPlainRow(std::string_view line, RowCells& cells);
    unsigned long long readTime() const;
    void readValues(std::vector<double>& values) const;
    // Any value but a plain decimal; throws InputError for a malformed one.
    double readOtherValue(std::size_t field) const;

    CsvReader& m_reader;
    TimeUnit m_timeUnit;
    std::vector<Quantity> m_quantities;
    std::vector<double> m_rowValues;
    RecycledValues m_values;
    RowCells m_cells;
};

} // namespace quorvel::drevane::decimate
