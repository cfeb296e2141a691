/*
 * Turns one CSV record into a time in ticks and a value per quantity, by two routes that must
 * agree. convertRecord is the general one: it checks the cell count, reads the time, then the
 * values, and each step throws an InputError with the cell's position when it fails.
 * PlainRowReader tries the common forms straight from the reader and returns false for what it
 * can't take, so that the caller can read the same record again with convertRecord. kindOfCell
 * judges a cell by the rules that readValues converts by, without throwing.
 */
#include "input/RowConversion.h"

#include "text/DecimalTicks.h"
#include "text/IsoTime.h"
#include "text/TimeParsing.h"
#include "text/ValueParsing.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace quorvel::drevane::decimate {
namespace {

// The position is the first cell that the record lacks. With 2 cells, 3 needed and 5 header
// columns, it points at cell 3 and says "2 cells where column 3 is read (the header has 5
// columns)".
[[noreturn]] void failCellCount(const CsvReader& record, const RowLayout& layout)
{
    const std::size_t count = record.fieldCount();
    const std::size_t columns = layout.columnCount;
    const std::string cells = fmt::format("{} cell{}", count, count == 1 ? "" : "s");
    const std::string header = fmt::format("the header has {} column{}", columns, columns == 1 ? "" : "s");
    throw InputError({record.recordLine(), count + 1},
                     layout.cellsNeeded == columns
                         ? fmt::format("{} where {}", cells, header)
                         : fmt::format("{} where column {} is read ({})", cells, layout.cellsNeeded, header));
}

// The time's text: the time column's cell, or with a second time column both cells joined by a
// space in `joined`.
std::string_view timeText(const CsvReader& record, const RowLayout& layout, std::string& joined)
{
    // The result points into the record or into `joined`, so both must outlive it. That is why the
    // callers own the string.
    const std::string_view cell = record.field(layout.timeColumn);
    if (!layout.timeOfDayColumn)
        return cell;
    joined.assign(trimBlanks(cell));
    joined += ' ';
    joined += trimBlanks(record.field(*layout.timeOfDayColumn));
    return joined;
}

[[noreturn]] void failTime(const CsvReader& record, const RowLayout& layout, std::string_view text,
                           std::string_view error)
{
    // With two time columns the position is still the first one's cell, though the text quoted is
    // both cells joined.
    const InputPosition position = record.fieldPosition(layout.timeColumn);
    // Two blank cells join to a single space, so the text is trimmed before it is tested for being
    // empty.
    if (trimBlanks(text).empty())
        throw InputError(position, "empty time");
    std::string message = fmt::format("time {} {}", quotedForMessage(text), error);
    if (error == outOfRangeError) {
        message += " (the last time is ";
        appendTime(message, std::numeric_limits<unsigned long long>::max(), layout.timeUnit);
        message += fmt::format(" {})", definitionOf(layout.timeUnit).name);
    }
    throw InputError(position, message);
}

unsigned long long readNumericTime(const CsvReader& record, const RowLayout& layout)
{
    // The joined text of two time columns lies in a string, which has no bytes to spare after it.
    if (unsigned long long ticks = 0;
        !layout.timeOfDayColumn &&
        readPlainTime(record.field(layout.timeColumn), layout.timeUnit, ticks, layout.decimalPoint))
        return ticks;
    // The general parser has the last word: a time that the plain reader declines is not yet an
    // error.
    std::string joined;
    const std::string_view text = timeText(record, layout, joined);
    const Parsed<unsigned long long> time = parseTime(text, layout.timeUnit, layout.decimalPoint);
    if (time.ok())
        return time.value;
    failTime(record, layout, text,
             looksLikeIsoDate(text) ? "is an ISO 8601 date and time in a time column of numbers" : time.error);
}

unsigned long long readDateTime(const CsvReader& record, const RowLayout& layout)
{
    std::string joined;
    const std::string_view text = timeText(record, layout, joined);
    // A given pattern is the only form tried; a time that does not match it is not read as ISO
    // 8601 afterwards.
    if (layout.timePattern) {
        const Parsed<unsigned long long> time =
            layout.timePattern->parse(text, layout.utcOffsetMinutes, layout.decimalPoint);
        if (time.ok())
            return time.value;
        failTime(record, layout, text, time.error);
    }
    const Parsed<unsigned long long> time = parseIsoTime(text, layout.utcOffsetMinutes, layout.decimalPoint);
    if (time.ok())
        return time.value;
    // The message depends on how near the text came. One that looks like an ISO date gets the
    // parser's own error; one that does not, after a first row that did, is told that it differs
    // from the column; any other gets the hint about --time-format.
    if (looksLikeIsoDate(text))
        failTime(record, layout, text, time.error);
    if (layout.timeFormatOfFirstRow)
        failTime(record, layout, text, "is not a date and time, as the column's first time is");
    failTime(record, layout, text,
             fmt::format("{}; for another form give --time-format PATTERN, such as '%d.%m.%Y %H:%M:%S'", time.error));
}

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// `index` counts quantities, not fields; valueColumns gives the field. The advice about --na is
// left out for a number out of range, since such a cell is a number and not a text that stands for
// a missing value.
[[noreturn]] void failValue(const CsvReader& record, const RowLayout& layout, std::size_t index, std::string_view error)
{
    const std::size_t column = layout.valueColumns[index];
    const std::string_view cell = record.field(column);
    const std::string& name = layout.quantities[index].name;
    std::string message = fmt::format("value {} of {} {}", quotedForMessage(cell), quotedForMessage(name), error);
    if (error != outOfRangeError)
        message += ": leave the column out or give the text to --na";
    throw InputError(record.fieldPosition(column), message);
}

void readValues(const CsvReader& record, const RowLayout& layout, std::vector<double>& values)
{
    values.resize(layout.valueColumns.size());
    // Asked once per record, so that layouts without numeric sentinels skip the test for each
    // value.
    const bool sentinels = layout.missing.hasNumbers();
    for (std::size_t index = 0; index < values.size(); ++index) {
        const std::string_view cell = record.field(layout.valueColumns[index]);
        double& value = values[index];
        // From the narrowest reader to the widest: parseValue runs only when both quick ones
        // decline. Its success without a number means missing, and its failure is an error only if
        // the cell is not a marker either.
        if (!readPlainValue(cell, value, layout.decimalPoint) && !readFiniteValue(cell, value, layout.decimalPoint)) {
            const Parsed<std::optional<double>> parsed = parseValue(cell, layout.decimalPoint);
            if (!parsed.ok() && !layout.missing.isMarker(cell))
                failValue(record, layout, index, parsed.error);
            value = parsed.ok() ? parsed.value.value_or(missing) : missing;
        }
        // Compared as a number after conversion, so a sentinel matches however the cell spells it:
        // with -999 as sentinel, both "-999" and "-999.0" become missing.
        if (sentinels && layout.missing.isSentinel(value))
            value = missing;
    }
}

} // namespace

unsigned long long convertRecord(const CsvReader& record, const RowLayout& layout, std::vector<double>& values)
{
    // Comes first because the steps after it fetch fields by index, up to cellsNeeded - 1, without
    // checking them.
    if (record.fieldCount() < layout.cellsNeeded)
        failCellCount(record, layout);
    // The time is read before the values, so a record with both wrong reports its time, and
    // `values` is then left as it was.
    const unsigned long long ticks =
        layout.timeFormat == TimeFormat::Iso ? readDateTime(record, layout) : readNumericTime(record, layout);
    readValues(record, layout, values);
    return ticks;
}

// A pattern matters only to ISO layouts, so a numeric layout suits even if one is set. The table
// is by field: with 4 cells needed, the time in field 0 and values from fields 3 and 1, m_cells
// becomes {timeCell, 1, unreadCell, 0}.
PlainRowReader::PlainRowReader(const RowLayout& layout)
    : m_suits((layout.timeFormat == TimeFormat::Number || !layout.timePattern) && !layout.timeOfDayColumn &&
              !layout.missing.hasNumbers()),
      m_isoTimes(layout.timeFormat == TimeFormat::Iso), m_cellsNeeded(layout.cellsNeeded),
      m_cells(layout.cellsNeeded, unreadCell), m_timeUnit(layout.timeUnit), m_utcOffsetMinutes(layout.utcOffsetMinutes),
      m_decimalPoint(layout.decimalPoint)
{
    m_cells.at(layout.timeColumn) = timeCell;
    for (std::size_t index = 0; index < layout.valueColumns.size(); ++index) {
        // at() throws if a column lies past cellsNeeded. A value column that is also the time
        // column finds timeCell here, and so takes the general path too.
        int& cell = m_cells.at(layout.valueColumns[index]);
        // A column read twice takes the general path, which reads it for each.
        m_suits = m_suits && cell == unreadCell;
        cell = static_cast<int>(index);
    }
}

// `ticks` and `values` may be partly overwritten when this returns false, since a later cell can
// fail after earlier ones were stored. Use them only after true.
bool PlainRowReader::read(CsvReader& reader, unsigned long long& ticks, double* values) const
{
    if (!m_suits)
        return false;
    const char delimiter = reader.delimiter();
    // A delimiter that a number may hold would end no field where a number stops.
    const bool numbersEndAtDelimiter =
        delimiter != m_decimalPoint && delimiter != '-' && static_cast<unsigned>(delimiter - '0') > 9;
    // Plain numbers and empty cells where they lie; the other forms, and ISO times, from their
    // text, as are all cells with runs of spaces as delimiter.
    const auto readInPlace = [&](std::size_t index, const char* begin, const char* end) -> const char* {
        const int kind = index < m_cellsNeeded ? m_cells[index] : unreadCell;
        if (kind >= 0) {
            // An empty cell is a missing value, the commonest of a sparse recording. No number
            // starts below '-', where the line ends and the usual delimiters lie: any other byte
            // there is no field's end, and the field is then read from its text.
            if (static_cast<unsigned char>(*begin) < '-' || *begin == delimiter) {
                // Provisional until the field is known to end here. For a quoted cell, whose '"'
                // also sorts below '-', onField stores the value over it.
                values[kind] = missing;
                return begin;
            }
            return readPlainValueAt(begin, end, values[kind], m_decimalPoint);
        }
        // A null pointer leaves the cell to onField, which gets its text. Fields that are not read
        // go that way as well and are accepted there unseen.
        return kind == timeCell && !m_isoTimes ? readPlainTimeAt(begin, end, m_timeUnit, ticks, m_decimalPoint)
                                               : nullptr;
    };
    // Markers for missing values are not looked up here: a cell that neither reader takes ends the
    // attempt, and convertRecord decides between a missing value and an error.
    const auto onField = [&](std::size_t index, std::string_view cell) {
        const int kind = index < m_cellsNeeded ? m_cells[index] : unreadCell;
        if (kind == timeCell && m_isoTimes) {
            const Parsed<unsigned long long> time = parseIsoTime(cell, m_utcOffsetMinutes, m_decimalPoint);
            ticks = time.value;
            return time.ok();
        }
        if (kind == timeCell)
            return readPlainTime(cell, m_timeUnit, ticks, m_decimalPoint);
        return kind == unreadCell || readPlainValue(cell, values[kind], m_decimalPoint) ||
               readFiniteValue(cell, values[kind], m_decimalPoint);
    };
    // With a decimal comma and ',' as delimiter, for example, "1,5" in place would read as one
    // number across two fields, so the fields are split first and read from their text.
    if (!numbersEndAtDelimiter)
        return reader.takePlainRecord(m_cellsNeeded, CsvReader::byText, onField);
    return reader.takePlainRecord(m_cellsNeeded, readInPlace, onField);
}

CellKind kindOfCell(std::string_view cell, const RowLayout& layout)
{
    // The order of the tests matters. A cell equal to a sentinel parses as a number but fails the
    // first test and is caught as Missing by the second, as are NaN and cells that parse without a
    // value. Markers are tried before the range error, as in readValues, so a marker never counts
    // as a number.
    const Parsed<std::optional<double>> value = parseValue(cell, layout.decimalPoint);
    if (value.ok() && value.value && !std::isnan(*value.value) && !layout.missing.isSentinel(*value.value))
        return CellKind::Number;
    if (value.ok() || layout.missing.isMarker(cell))
        return CellKind::Missing;
    return value.error == outOfRangeError ? CellKind::Number : CellKind::Text;
}

} // namespace quorvel::drevane::decimate
