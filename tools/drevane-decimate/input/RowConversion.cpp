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

void checkCellCount(const CsvReader& record, const RowLayout& layout)
{
    const std::size_t count = record.fieldCount();
    if (count >= layout.cellsNeeded)
        return;
    const std::size_t columns = layout.columnCount;
    const std::string cells = fmt::format("{} cell{}", count, count == 1 ? "" : "s");
    const std::string header = fmt::format("the header has {} column{}", columns, columns == 1 ? "" : "s");
    throw InputError({record.recordLine(), count + 1},
                     layout.cellsNeeded == columns
                         ? fmt::format("{} where {}", cells, header)
                         : fmt::format("{} where column {} is read ({})", cells, layout.cellsNeeded, header));
}

[[noreturn]] void failTime(const CsvReader& record, const RowLayout& layout, std::string_view error)
{
    const std::string_view cell = record.field(layout.timeColumn);
    const InputPosition position = record.fieldPosition(layout.timeColumn);
    if (trimBlanks(cell).empty())
        throw InputError(position, "empty time");
    std::string message = fmt::format("time {} {}", quotedForMessage(cell), error);
    if (error == outOfRangeError) {
        message += " (the last time is ";
        appendTime(message, std::numeric_limits<unsigned long long>::max(), layout.timeUnit);
        message += fmt::format(" {})", definitionOf(layout.timeUnit).name);
    }
    throw InputError(position, message);
}

unsigned long long readNumericTime(const CsvReader& record, const RowLayout& layout)
{
    const std::string_view cell = record.field(layout.timeColumn);
    unsigned long long ticks = 0;
    if (readPlainTime(cell, layout.timeUnit, ticks, layout.decimalPoint))
        return ticks;
    const Parsed<unsigned long long> time = parseTime(cell, layout.timeUnit, layout.decimalPoint);
    if (time.ok())
        return time.value;
    failTime(record, layout,
             looksLikeIsoDate(cell) ? "is an ISO 8601 date and time in a time column of numbers" : time.error);
}

unsigned long long readIsoTime(const CsvReader& record, const RowLayout& layout)
{
    const std::string_view cell = record.field(layout.timeColumn);
    const Parsed<unsigned long long> time = parseIsoTime(cell, layout.utcOffsetMinutes);
    if (time.ok())
        return time.value;
    failTime(record, layout,
             looksLikeIsoDate(cell) ? time.error : "is not an ISO 8601 date and time, as the time column's others are");
}

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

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
    const bool sentinels = layout.missing.hasNumbers();
    for (std::size_t index = 0; index < values.size(); ++index) {
        const std::string_view cell = record.field(layout.valueColumns[index]);
        double& value = values[index];
        if (!readPlainValue(cell, value, layout.decimalPoint) && !readFiniteValue(cell, value, layout.decimalPoint)) {
            const Parsed<std::optional<double>> parsed = parseValue(cell, layout.decimalPoint);
            if (!parsed.ok() && !layout.missing.isMarker(cell))
                failValue(record, layout, index, parsed.error);
            value = parsed.ok() ? parsed.value.value_or(missing) : missing;
        }
        if (sentinels && layout.missing.isSentinel(value))
            value = missing;
    }
}

} // namespace

unsigned long long convertRecord(const CsvReader& record, const RowLayout& layout, std::vector<double>& values)
{
    checkCellCount(record, layout);
    const unsigned long long ticks =
        layout.timeFormat == TimeFormat::Iso ? readIsoTime(record, layout) : readNumericTime(record, layout);
    readValues(record, layout, values);
    return ticks;
}

CellKind kindOfCell(std::string_view cell, const RowLayout& layout)
{
    const Parsed<std::optional<double>> value = parseValue(cell, layout.decimalPoint);
    if (value.ok() && value.value && !std::isnan(*value.value) && !layout.missing.isSentinel(*value.value))
        return CellKind::Number;
    if (value.ok() || layout.missing.isMarker(cell))
        return CellKind::Missing;
    return value.error == outOfRangeError ? CellKind::Number : CellKind::Text;
}

} // namespace quorvel::drevane::decimate
