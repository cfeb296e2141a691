#include "input/MeasurementCsv.h"

#include "text/DecimalTicks.h"
#include "text/IsoTime.h"
#include "text/TimeFormatGuess.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace quorvel::drevane::decimate {
namespace {

// The name of the output's time column, which no quantity may take.
constexpr std::string_view outputTimeName = "time";
// A message lists at most this many of the header's names.
constexpr std::size_t namesListed = 20;

bool isPosition(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string headerNames(const CsvReader& header)
{
    std::string names;
    const std::size_t listed = std::min(header.fieldCount(), namesListed);
    for (std::size_t index = 0; index < listed; ++index)
        names += (index == 0 ? "" : ", ") + quotedForMessage(trimBlanks(header.field(index)));
    if (listed < header.fieldCount())
        names += fmt::format(" and {} more", header.fieldCount() - listed);
    return names;
}

// The one column of the header named `name`.
std::size_t columnNamed(const CsvReader& header, std::string_view name, std::string_view option)
{
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < header.fieldCount(); ++index) {
        if (trimBlanks(header.field(index)) != name)
            continue;
        if (found)
            throw InputError(header.fieldPosition(index), fmt::format("{}: the name {} repeats column {}", option,
                                                                      quotedForMessage(name), *found + 1));
        found = index;
    }
    if (!found)
        throw InputError({header.recordLine(), 0}, fmt::format("{}: no column {} in the header, whose columns are {}",
                                                               option, quotedForMessage(name), headerNames(header)));
    return *found;
}

std::size_t columnOf(const CsvReader& header, std::string_view column)
{
    if (!isPosition(column))
        return columnNamed(header, column, "--time-column");
    const std::size_t count = header.fieldCount();
    // Longer numbers lie beyond any header that fits a record.
    const unsigned long position = column.size() > 9 ? 0 : std::stoul(std::string(column));
    if (position == 0 || position > count)
        throw InputError({header.recordLine(), 0}, fmt::format("--time-column {}: the header has {} column{}", column,
                                                               count, count == 1 ? "" : "s"));
    return static_cast<std::size_t>(position - 1);
}

bool namesAColumn(const CsvReader& header, std::string_view name)
{
    for (std::size_t index = 0; index < header.fieldCount(); ++index) {
        if (trimBlanks(header.field(index)) == name)
            return true;
    }
    return false;
}

// The time column, and the second one of "date,time".
std::pair<std::size_t, std::optional<std::size_t>> timeColumnsOf(const CsvReader& header, const std::string& timeColumn)
{
    if (timeColumn.empty())
        return {0, std::nullopt};
    const std::size_t comma = timeColumn.find(',');
    if (comma == std::string::npos || namesAColumn(header, timeColumn))
        return {columnOf(header, timeColumn), std::nullopt};
    const std::string_view both(timeColumn);
    const std::size_t date = columnOf(header, trimBlanks(both.substr(0, comma)));
    const std::size_t timeOfDay = columnOf(header, trimBlanks(both.substr(comma + 1)));
    if (timeOfDay == date)
        throw InputError({header.recordLine(), 0},
                         fmt::format("--time-column {}: both name column {}", timeColumn, date + 1));
    return {date, timeOfDay};
}

Quantity quantityOfColumn(const CsvReader& header, std::size_t index)
{
    const std::string_view name = trimBlanks(header.field(index));
    if (name.empty())
        throw InputError(header.fieldPosition(index), "empty quantity name");
    if (name == outputTimeName)
        throw InputError(header.fieldPosition(index),
                         fmt::format("quantity name {} is the name of the output's time column: leave the column "
                                     "out (--columns) or read the times from it (--time-column)",
                                     quotedForMessage(name)));
    // Bytes that are not UTF-8 all decode to the replacement character, so two such names
    // would become one quantity and the values of one column would be lost.
    const QString text = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    if (text.toUtf8() != QByteArray::fromRawData(name.data(), static_cast<int>(name.size())))
        throw InputError(header.fieldPosition(index),
                         fmt::format("quantity name {} is not UTF-8 text", quotedForMessage(name)));
    return {std::string(name), staging::MeasuredQuantity::registerType(text)};
}

} // namespace

MeasurementCsv::MeasurementCsv(CsvReader& reader, const CsvSettings& settings) : m_reader(reader), m_cells(0)
{
    m_layout.timeUnit = settings.timeUnit;
    m_layout.utcOffsetMinutes = settings.utcOffsetMinutes;
    m_layout.decimalPoint = settings.decimalComma ? ',' : '.';
    readHeader(settings);
    m_layout.timePattern = settings.timePattern;
    m_layout.timeFormatOfFirstRow = !settings.timeFormat;
    m_layout.timeFormat = settings.timeFormat ? *settings.timeFormat : timeFormatOfFirstRow();
    m_cells = RowCells(m_layout.quantities.size());
}

MeasurementCsv::MeasurementCsv(CsvReader& reader, RowLayout layout)
    : m_reader(reader), m_layout(std::move(layout)), m_cells(m_layout.quantities.size())
{
}

MeasurementCsv::~MeasurementCsv() = default;

void MeasurementCsv::readHeader(const CsvSettings& settings)
{
    if (!m_reader.readRecord())
        return;
    if (settings.decimalComma && m_reader.delimiter() == ',')
        throw InputError({m_reader.recordLine(), 0},
                         "--decimal-comma needs a delimiter other than the comma, and the header is separated by "
                         "commas");
    m_layout.columnCount = m_reader.fieldCount();
    std::tie(m_layout.timeColumn, m_layout.timeOfDayColumn) = timeColumnsOf(m_reader, settings.timeColumn);
    const auto isTimeColumn = [this](std::size_t index) {
        return index == m_layout.timeColumn || index == m_layout.timeOfDayColumn;
    };

    const auto add = [this](std::size_t index) {
        m_layout.quantities.push_back(quantityOfColumn(m_reader, index));
        m_layout.valueColumns.push_back(index);
    };
    for (const std::string& name : settings.columns) {
        const std::size_t index = columnNamed(m_reader, name, "--columns");
        if (isTimeColumn(index))
            throw InputError(m_reader.fieldPosition(index),
                             fmt::format("--columns: {} is the time column", quotedForMessage(name)));
        add(index);
    }
    if (!settings.columns.empty())
        return;
    std::unordered_map<std::string_view, std::size_t> columns;
    for (std::size_t index = 0; index < m_reader.fieldCount(); ++index) {
        if (isTimeColumn(index))
            continue;
        const std::string_view name = trimBlanks(m_reader.field(index));
        if (const auto [known, added] = columns.emplace(name, index + 1); !added)
            throw InputError(m_reader.fieldPosition(index),
                             fmt::format("quantity name {} repeats column {}", quotedForMessage(name), known->second));
        add(index);
    }
}

TimeFormat MeasurementCsv::timeFormatOfFirstRow()
{
    if (m_layout.columnCount == 0)
        return TimeFormat::Number;
    try {
        m_rowReadAhead = m_reader.readRecord();
    } catch (const InputError&) {
        m_errorReadAhead = std::current_exception();
        return TimeFormat::Number;
    }
    // A row of another length is refused for that when it is taken.
    if (!m_rowReadAhead || m_reader.fieldCount() != m_layout.columnCount)
        return TimeFormat::Number;
    std::string time(trimBlanks(m_reader.field(m_layout.timeColumn)));
    if (m_layout.timeOfDayColumn)
        time = time + ' ' + std::string(trimBlanks(m_reader.field(*m_layout.timeOfDayColumn)));
    const TimeFormatGuess guess = guessTimeFormat(time, m_layout.decimalPoint);
    const InputPosition position = m_reader.fieldPosition(m_layout.timeColumn);
    const std::string quoted = quotedForMessage(time);
    switch (guess.kind) {
    case TimeFormatGuess::Kind::Date:
        return TimeFormat::Iso;
    case TimeFormatGuess::Kind::NumberLikeDate:
        m_warnings.push_back(fmt::format("the times look like dates written YYYYMMDD ({} at line {}) but are read "
                                         "as numbers in --time-unit {}; --time-format '{}' reads them as dates",
                                         quoted, position.line, definitionOf(m_layout.timeUnit).name,
                                         guess.patterns.front()));
        return TimeFormat::Number;
    case TimeFormatGuess::Kind::NeedsPattern:
        m_errorReadAhead = std::make_exception_ptr(InputError(
            position, guess.patterns.size() == 1
                          ? fmt::format("time {} is a date that needs its pattern, since not every row tells the order "
                                        "of its day and month: give --time-format '{}'",
                                        quoted, guess.patterns.front())
                          : fmt::format("time {} is a date whose day and month could be either way round: give "
                                        "--time-format '{}' or '{}'",
                                        quoted, guess.patterns[0], guess.patterns[1])));
        return TimeFormat::Number;
    case TimeFormatGuess::Kind::Unknown:
        // An empty time is refused as such when the row is taken.
        if (!trimBlanks(time).empty())
            m_errorReadAhead = std::make_exception_ptr(InputError(
                position, fmt::format("time {} is neither a number nor a date and time of the forms tried ({}); "
                                      "give its form with --time-format PATTERN, such as '%d.%m.%Y %H:%M:%S'",
                                      quoted, isoTimeForms)));
        return TimeFormat::Number;
    case TimeFormatGuess::Kind::Number:
        break;
    }
    return TimeFormat::Number;
}

bool MeasurementCsv::readRow(MeasurementRow& row)
{
    m_cells.clear();
    if (!readCells(m_cells))
        return false;
    row.line = m_cells.line(0);
    row.ticks = m_cells.ticks(0);
    row.values = m_cells.values(0);
    return true;
}

bool MeasurementCsv::readCells(RowCells& cells)
{
    if (m_errorReadAhead)
        std::rethrow_exception(std::exchange(m_errorReadAhead, nullptr));
    if (!std::exchange(m_rowReadAhead, false) && !m_reader.readRecord())
        return false;
    const unsigned long long ticks = convertRecord(m_reader, m_layout, m_rowValues);
    cells.append(m_reader.recordLine(), ticks, m_rowValues);
    return true;
}

} // namespace quorvel::drevane::decimate
