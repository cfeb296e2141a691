// A recorded measurement as the program feeds it to the pipeline: named quantities, then rows
// of a time and the values present at that time.
#pragma once

#include "text/TimeFormat.h"

#include <quorvel/staging/MeasuredQuantity.h>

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
    // One value per quantity, in column order, NaN where missing (the decimation leaves NaN
    // out). Owned by the rows it came from, valid until their next readRow.
    const double* values = nullptr;
    // Where the row came from, for messages; 0 when it has no line.
    std::uint64_t line = 0;
};

class MeasurementRows {
public:
    virtual ~MeasurementRows() = default;

    // In column order.
    [[nodiscard]] virtual const std::vector<Quantity>& quantities() const = 0;
    // How the input wrote its times, which the output's times follow.
    [[nodiscard]] virtual TimeFormat timeFormat() const { return TimeFormat::Number; }
    // What the reader made of the input that may not be what was meant, one sentence each.
    [[nodiscard]] virtual std::vector<std::string> warnings() const { return {}; }
    // The next row, or false at the end.
    [[nodiscard]] virtual bool readRow(MeasurementRow& row) = 0;
    // Whether the next readRow reads input, for which a stream still being written may wait.
    [[nodiscard]] virtual bool nextRowReads() const { return false; }
};

} // namespace quorvel::drevane::decimate
