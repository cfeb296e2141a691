// A measurement recorded as CSV: a header line naming the time column (any name) and the
// quantities (non-empty, unique), then one row per time with one cell per column.
#pragma once

#include "CsvReader.h"
#include "MeasurementRows.h"
#include "TimeParsing.h"

namespace quorvel::drevane::decimate {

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

private:
    void readHeader();
    unsigned long long readTime() const;
    void readValues(MeasurementRow& row) const;

    CsvReader& m_reader;
    TimeUnit m_timeUnit;
    std::vector<Quantity> m_quantities;
};

} // namespace quorvel::drevane::decimate
