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

// The time's text: the time column's cell, or with a second time column both cells joined by a
// space in `joined`.
std::string_view timeText(const CsvReader& record, const RowLayout& layout, std::string& joined)
{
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
    const InputPosition position = record.fieldPosition(layout.timeColumn);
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
    std::string joined;
    const std::string_view text = timeText(record, layout, joined);
    unsigned long long ticks = 0;
    // The joined text lies in a string, which has no bytes to spare after it.
    if (!layout.timeOfDayColumn && readPlainTime(text, layout.timeUnit, ticks, layout.decimalPoint))
        return ticks;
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
    if (looksLikeIsoDate(text))
        failTime(record, layout, text, time.error);
    if (layout.timeFormatOfFirstRow)
        failTime(record, layout, text, "is not a date and time, as the column's first time is");
    failTime(record, layout, text,
             fmt::format("{}; for another form give --time-format PATTERN, such as '%d.%m.%Y %H:%M:%S'", time.error));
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
        layout.timeFormat == TimeFormat::Iso ? readDateTime(record, layout) : readNumericTime(record, layout);
    readValues(record, layout, values);
    return ticks;
}

} // namespace quorvel::drevane::decimate
