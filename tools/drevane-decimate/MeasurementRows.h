// A recorded measurement as the program feeds it to the pipeline: named quantities, then rows
// of a time and the values present at that time.
#pragma once

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate {

struct Quantity {
    std::string name;
    staging::MeasuredQuantity::Type type;
};

struct MeasurementRow {
    unsigned long long ticks = 0;
    // Missing values are left out or NaN; the decimation leaves NaN out.
    staging::MeasuredQuantitiesItem::Values values;
    // Where the row came from, for messages; 0 when it has no line.
    std::uint64_t line = 0;
};

class MeasurementRows {
public:
    virtual ~MeasurementRows() = default;

    // In column order.
    virtual const std::vector<Quantity>& quantities() const = 0;
    // The next row, or false at the end.
    virtual bool readRow(MeasurementRow& row) = 0;
};

} // namespace quorvel::drevane::decimate
