// One CSV record to one measurement row: the time and the chosen columns' values, by the
// layout that the header (and the first row's time) settled. Touches nothing but its
// arguments, so records read on any thread convert alike.
#pragma once

#include "csv/CsvReader.h"
#include "input/MeasurementRows.h"
#include "text/TimeFormat.h"
#include "text/TimePattern.h"
#include "text/TimeUnits.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quorvel::drevane::decimate {

struct RowLayout {
    // The cells a record must have: the header's columns.
    std::size_t columnCount = 0;
    // Field indexes, from 0.
    std::size_t timeColumn = 0;
    // A second time column, whose cell follows the first's after a space (a date and a time).
    std::optional<std::size_t> timeOfDayColumn;
    // One field index per quantity, in the order of the quantities.
    std::vector<std::size_t> valueColumns;
    std::vector<Quantity> quantities;
    TimeFormat timeFormat = TimeFormat::Number;
    // Dates and times by this pattern; none: in the ISO 8601 forms.
    std::optional<TimePattern> timePattern;
    // The format was told by the first row's time, not given.
    bool timeFormatOfFirstRow = false;
    TimeUnit timeUnit = TimeUnit::Seconds;
    // The recorder's clock, for ISO times without a zone: minutes east of UTC.
    int utcOffsetMinutes = 0;
    char decimalPoint = '.';
};

// The record's time in ticks, and one value per quantity in `values` (NaN where missing).
// Throws InputError for another number of cells than the header's, a time that does not read
// in the layout's format or lies outside the range, and a malformed value.
[[nodiscard]] unsigned long long convertRecord(const CsvReader& record, const RowLayout& layout,
                                               std::vector<double>& values);

} // namespace quorvel::drevane::decimate
