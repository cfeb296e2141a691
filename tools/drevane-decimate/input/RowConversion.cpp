#include "input/RowConversion.h"

#include "text/DecimalTicks.h"
#include "text/IsoTime.h"
#include "text/TimeParsing.h"
#include "text/ValueParsing.h"

#include <fmt/format.h>

#include <limits>

namespace quorvel::drevane::decimate {
namespace {

void checkCellCount(const CsvReader& record, const RowLayout& layout)
{
    const std::size_t columns = layout.columnCount;
    const std::size_t count = record.fieldCount();
    if (count == columns)
        return;
    const InputPosition position{record.recordLine(), std::min(count, columns) + 1};
    throw InputError(position, fmt::format("{} cell{} where the header has {} column{}", count, count == 1 ? "" : "s",
                                           columns, columns == 1 ? "" : "s"));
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

void readValues(const CsvReader& record, const RowLayout& layout, std::vector<double>& values)
{
    values.resize(layout.valueColumns.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
        const std::size_t column = layout.valueColumns[index];
        const std::string_view cell = record.field(column);
        if (readPlainValue(cell, values[index], layout.decimalPoint) ||
            readFiniteValue(cell, values[index], layout.decimalPoint))
            continue;
        const Parsed<std::optional<double>> value = parseValue(cell, layout.decimalPoint);
        if (!value.ok())
            throw InputError(record.fieldPosition(column),
                             fmt::format("value {} of {} {}", quotedForMessage(cell),
                                         quotedForMessage(layout.quantities[index].name), value.error));
        values[index] = value.value.value_or(std::numeric_limits<double>::quiet_NaN());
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

} // namespace quorvel::drevane::decimate
