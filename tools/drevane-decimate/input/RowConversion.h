// One CSV record to one measurement row: the time and the chosen columns' values, by the
// layout that the header (and the first row's time) settled. Touches nothing but its
// arguments, so records read on any thread convert alike.
#pragma once

#include "csv/CsvReader.h"
#include "input/MeasurementRows.h"
#include "input/MissingValues.h"
#include "text/TimeFormat.h"
#include "text/TimePattern.h"
#include "text/TimeUnits.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate {

struct RowLayout {
    // The header's columns.
    std::size_t columnCount = 0;
    // The cells a record must have: up to the last column read. Cells past the header's are
    // not read.
    std::size_t cellsNeeded = 0;
    // Field indexes, from 0.
    std::size_t timeColumn = 0;
    // A second time column, whose cell follows the first's after a space (a date and a time).
    std::optional<std::size_t> timeOfDayColumn;
    // One field index per quantity, in the order of the quantities.
    std::vector<std::size_t> valueColumns;
    // The field that names each row's series, if the rows hold several.
    std::optional<std::size_t> keyColumn;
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
    MissingValues missing;
};

// The record's time in ticks, and one value per quantity in `values` (NaN where missing).
// Throws InputError for a record without every column read, a time that does not read in the
// layout's format or lies outside the range, and a value that is neither a number nor missing.
[[nodiscard]] unsigned long long convertRecord(const CsvReader& record, const RowLayout& layout,
                                               std::vector<double>& values);

// The commonest records read where they lie, in one pass: a plain numeric time (readPlainTimeAt)
// or an ISO 8601 one, and finite values (readPlainValueAt, readFiniteValue) or empty cells, in a
// record that CsvReader::takePlainRecord takes, the plain numbers read before their field's end
// is looked for.
// Each row it reads converts as convertRecord would convert it.
class PlainRowReader {
public:
    explicit PlainRowReader(const RowLayout& layout);

    // The next record's row, one value per quantity in `values`; false, and nothing consumed,
    // for a record of any other form and for every record of a layout that reads times by a
    // pattern, joins two time columns or has numeric sentinels, which convertRecord reads.
    [[nodiscard]] bool read(CsvReader& reader, unsigned long long& ticks, double* values) const;

private:
    static constexpr int timeCell = -1;
    static constexpr int unreadCell = -2;

    bool m_suits;
    bool m_isoTimes;
    std::size_t m_cellsNeeded;
    // By field index up to the last one read (m_cellsNeeded of them): the quantity, timeCell or
    // unreadCell.
    std::vector<int> m_cells;
    TimeUnit m_timeUnit;
    int m_utcOffsetMinutes;
    char m_decimalPoint;
};

enum class CellKind { Number, Missing, Text };

// What a value cell holds, in the layout's decimal point; a number out of range is a number.
[[nodiscard]] CellKind kindOfCell(std::string_view cell, const RowLayout& layout);

} // namespace quorvel::drevane::decimate
