/*
 * Turns the records of a CsvReader into rows of ticks and values, guided by a RowLayout.
 * Constructed from settings, it reads the header, settles the time, key and value columns, and may
 * read the first row ahead to tell the time format; constructed from a layout, it starts with the
 * rows at once. Rows are first tried on a plain path and otherwise go through nextRecord and
 * convertRecord, both of which fill m_rowValues. A row or an error met ahead of time waits in
 * m_rowReadAhead or m_errorReadAhead until a row is asked for.
 */
#include "input/MeasurementCsv.h"

#include "text/DecimalTicks.h"
#include "text/IsoTime.h"
#include "text/TextEncoding.h"
#include "text/TimeFormatGuess.h"
#include "text/ValueParsing.h"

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
    // Signs, points and blanks do not count, so "3" is a position while "-3", "1.5" and an empty
    // text are taken for names.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string listedNames(const std::vector<std::string>& names)
{
    std::string listed;
    const std::size_t count = std::min(names.size(), namesListed);
    for (std::size_t index = 0; index < count; ++index)
        listed += (index == 0 ? "" : ", ") + quotedForMessage(names[index]);
    // With 23 names, 20 are listed and " and 3 more" follows, which keeps the message short for
    // wide files.
    if (count < names.size())
        listed += fmt::format(" and {} more", names.size() - count);
    return listed;
}

// A first line of numbers (and a date where the times are) is a row, not a header.
bool looksLikeARow(const CsvReader& header, std::size_t timeColumn)
{
    // One cell that is neither a number nor a date in the time column is enough to make the line a
    // header. A cell that parses but holds no value counts as such a cell too.
    for (std::size_t index = 0; index < header.fieldCount(); ++index) {
        const std::string_view cell = header.field(index);
        const Parsed<std::optional<double>> value = parseValue(cell);
        if (!(value.ok() && value.value) && !(index == timeColumn && looksLikeIsoDate(cell)))
            return false;
    }
    return header.fieldCount() != 0;
}

// What the input holds instead of its first line.
std::string withoutFirstLine(const CsvReader& reader, bool noHeader)
{
    // The order matters: blank lines after a byte-order mark are reported as blank lines, and the
    // mark is named only when nothing follows it on a further line.
    const char* holds = reader.line() > 1               ? "holds only blank lines"
                        : reader.skippedByteOrderMark() ? "holds only a byte-order mark"
                                                        : "is empty";
    return fmt::format("the input {}: {}", holds,
                       noHeader ? "it holds no row to decimate"
                                : "it needs a header line naming the time column and the quantities");
}

} // namespace

MeasurementCsv::MeasurementCsv(CsvReader& reader, const CsvSettings& settings) : m_reader(reader)
{
    m_layout.timeUnit = settings.timeUnit;
    m_layout.utcOffsetMinutes = settings.utcOffsetMinutes;
    m_layout.decimalPoint = settings.decimalComma ? ',' : '.';
    m_layout.missing = MissingValues(settings.missingValues);
    // The header comes before the time format, which is guessed from a row whose time column must
    // be known by then. The time unit and the decimal point are set earlier still, since the guess
    // and its warning use them.
    readHeader(settings);
    m_layout.timePattern = settings.timePattern;
    m_layout.timeFormatOfFirstRow = !settings.timeFormat;
    m_layout.timeFormat = settings.timeFormat ? *settings.timeFormat : timeFormatOfFirstRow();
    // Made last, from the finished layout: the plain path needs the columns and the time format
    // settled above.
    m_plainRows.emplace(m_layout);
    m_rowValues.resize(m_layout.valueColumns.size());
}

// For input taken up partway: no header is read and no format is guessed, so the reader must stand
// at the start of a record and the layout must be complete. The column names stay empty here.
MeasurementCsv::MeasurementCsv(CsvReader& reader, RowLayout layout)
    : m_reader(reader), m_layout(std::move(layout)), m_rowValues(m_layout.valueColumns.size()),
      m_plainRows(std::in_place, m_layout)
{
}

MeasurementCsv::~MeasurementCsv() = default;

void MeasurementCsv::readHeader(const CsvSettings& settings)
{
    if (!m_reader.readRecord())
        throw InputError({0, 0}, withoutFirstLine(m_reader, settings.noHeader));
    // The delimiter is asked for only after the first record is read. With a comma for both, "1,5"
    // could be one value or two.
    if (settings.decimalComma && m_reader.delimiter() == ',')
        throw InputError({m_reader.recordLine(), 0},
                         "--decimal-comma needs a delimiter other than the comma, and the header is separated by "
                         "commas");
    m_layout.columnCount = m_reader.fieldCount();
    for (std::size_t index = 0; index < m_layout.columnCount; ++index) {
        if (settings.noHeader) {
            // Without a header the columns are named by their position from 1, so that options
            // which look a column up by name accept "2" for the second one.
            m_names.push_back(std::to_string(index + 1));
            m_latin1Names.push_back(false);
            continue;
        }
        const std::string_view name = trimBlanks(m_reader.field(index));
        m_latin1Names.push_back(!isUtf8(name));
        m_names.push_back(asUtf8(name));
    }
    // Settled before the check below, which accepts a date only in the time column: a first line
    // with a date there and numbers elsewhere is a row, but a date in another column makes it a
    // header.
    std::tie(m_layout.timeColumn, m_layout.timeOfDayColumn) = timeColumnsOf(settings);
    if (!settings.noHeader && looksLikeARow(m_reader, m_layout.timeColumn))
        throw InputError({m_reader.recordLine(), 0},
                         fmt::format("the header line holds numbers only ({}): for a file without a header line, "
                                     "give --no-header",
                                     listedNames(m_names)));
    chooseColumns(settings);
    // One more than the highest column index in use. With the time in column 0 and values in
    // columns 1 and 4 it is 5, even if the header has 8 columns, so cells beyond the fifth are not
    // needed.
    m_layout.cellsNeeded = std::max(m_layout.timeColumn, m_layout.timeOfDayColumn.value_or(0)) + 1;
    for (const std::size_t index : m_layout.valueColumns)
        m_layout.cellsNeeded = std::max(m_layout.cellsNeeded, index + 1);
    if (m_layout.keyColumn)
        m_layout.cellsNeeded = std::max(m_layout.cellsNeeded, *m_layout.keyColumn + 1);
    // The first line is the first row's record.
    m_rowReadAhead = settings.noHeader;
}

// Picks the value columns in one of two ways: those named by --columns, in the order they are
// given, or else every column not left out, in header order. Time and key columns are marked
// first, so that neither way can take them as quantities.
void MeasurementCsv::chooseColumns(const CsvSettings& settings)
{
    std::vector<bool> leftOut(m_layout.columnCount, false);
    leftOut[m_layout.timeColumn] = true;
    if (m_layout.timeOfDayColumn)
        leftOut[*m_layout.timeOfDayColumn] = true;
    const auto isTimeColumn = [this](std::size_t index) {
        return index == m_layout.timeColumn || index == m_layout.timeOfDayColumn;
    };
    if (!settings.groupBy.empty()) {
        const std::size_t key = columnNamed(settings.groupBy, "--group-by");
        if (isTimeColumn(key))
            throw InputError(m_reader.fieldPosition(key),
                             fmt::format("--group-by: {} is the time column", quotedForMessage(settings.groupBy)));
        m_layout.keyColumn = key;
        leftOut[key] = true;
    }
    for (const std::string& name : settings.columns) {
        const std::size_t index = columnNamed(name, "--columns");
        if (leftOut[index])
            throw InputError(m_reader.fieldPosition(index),
                             fmt::format("--columns: {} is the {} column", quotedForMessage(name),
                                         isTimeColumn(index) ? "time" : "--group-by"));
        addQuantity(index);
    }
    // Columns that were named settle the choice: the excluded names are then not even looked up,
    // and the text columns found by sampling play no part.
    if (!settings.columns.empty())
        return;
    for (const std::string& name : settings.exclude) {
        const std::size_t index = columnNamed(name, "--exclude");
        if (isTimeColumn(index))
            throw InputError(m_reader.fieldPosition(index),
                             fmt::format("--exclude: {} is the time column", quotedForMessage(name)));
        leftOut[index] = true;
    }
    for (const std::size_t index : settings.textColumns) {
        if (index < leftOut.size())
            leftOut[index] = true;
    }
    // Maps each kept name to its position from 1, for the message: in a header "time,a,b,a" the
    // last column repeats column 2. Columns left out are skipped before this check, so their names
    // may repeat. The keys are views into m_names, which must not grow while the map is in use.
    std::unordered_map<std::string_view, std::size_t> columns;
    for (std::size_t index = 0; index < m_layout.columnCount; ++index) {
        if (leftOut[index])
            continue;
        if (const auto [known, added] = columns.emplace(m_names[index], index + 1); !added)
            throw InputError(
                m_reader.fieldPosition(index),
                fmt::format("quantity name {} repeats column {}", quotedForMessage(m_names[index]), known->second));
        addQuantity(index);
    }
}

std::size_t MeasurementCsv::columnNamed(std::string_view name, std::string_view option) const
{
    std::optional<std::size_t> found;
    // The scan goes on after a match, because a name found twice is refused rather than resolved
    // to the first column. The result counts from 0, the messages from 1.
    for (std::size_t index = 0; index < m_names.size(); ++index) {
        if (m_names[index] != name)
            continue;
        if (found)
            throw InputError(m_reader.fieldPosition(index), fmt::format("{}: the name {} repeats column {}", option,
                                                                        quotedForMessage(name), *found + 1));
        found = index;
    }
    if (!found)
        throw InputError({m_reader.recordLine(), 0}, fmt::format("{}: no column {} in the header, whose columns are {}",
                                                                 option, quotedForMessage(name), listedNames(m_names)));
    return *found;
}

std::size_t MeasurementCsv::timeColumnOf(std::string_view column, const CsvSettings& settings) const
{
    // Digits are read as a position even when the header has a column of that very name; anything
    // else is looked up as a name.
    if (!isPosition(column)) {
        if (settings.noHeader)
            throw InputError({m_reader.recordLine(), 0},
                             fmt::format("--time-column {}: without a header line the columns have no names; give "
                                         "its position from 1",
                                         quotedForMessage(column)));
        return columnNamed(column, "--time-column");
    }
    const std::size_t count = m_layout.columnCount;
    // Longer numbers lie beyond any header that fits a record.
    const unsigned long position = column.size() > 9 ? 0 : std::stoul(std::string(column));
    // Catches a typed 0, a position past the last column, and a number of more than nine digits,
    // which was turned into 0 above so that std::stoul cannot overflow.
    if (position == 0 || position > count)
        throw InputError({m_reader.recordLine(), 0},
                         fmt::format("--time-column {}: the {} has {} column{}", column,
                                     settings.noHeader ? "first line" : "header", count, count == 1 ? "" : "s"));
    return static_cast<std::size_t>(position - 1);
}

std::pair<std::size_t, std::optional<std::size_t>> MeasurementCsv::timeColumnsOf(const CsvSettings& settings) const
{
    const std::string& timeColumn = settings.timeColumn;
    if (timeColumn.empty())
        return {0, std::nullopt};
    const std::size_t comma = timeColumn.find(',');
    // A column whose own name holds the comma wins over splitting the text. Otherwise "1,3" gives
    // column 0 for the date and column 2 for the time of day, and each part may be a name or a
    // position.
    if (comma == std::string::npos || std::find(m_names.begin(), m_names.end(), timeColumn) != m_names.end())
        return {timeColumnOf(timeColumn, settings), std::nullopt};
    const std::string_view both(timeColumn);
    const std::size_t date = timeColumnOf(trimBlanks(both.substr(0, comma)), settings);
    const std::size_t timeOfDay = timeColumnOf(trimBlanks(both.substr(comma + 1)), settings);
    if (timeOfDay == date)
        throw InputError({m_reader.recordLine(), 0},
                         fmt::format("--time-column {}: both name column {}", timeColumn, date + 1));
    return {date, timeOfDay};
}

void MeasurementCsv::addQuantity(std::size_t index)
{
    const std::string& name = m_names[index];
    if (name.empty())
        throw InputError(m_reader.fieldPosition(index), "empty quantity name");
    if (name == outputTimeName)
        throw InputError(m_reader.fieldPosition(index),
                         fmt::format("quantity name {} is the name of the output's time column: leave the column "
                                     "out (--exclude) or read the times from it (--time-column)",
                                     quotedForMessage(name)));
    // Only columns that become quantities set this, so a left-out column with such a name does
    // not.
    m_namesReadAsLatin1 = m_namesReadAsLatin1 || m_latin1Names[index];
    const QString text = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    // The two lists grow together: quantity i is read from column valueColumns[i], and its value
    // goes to m_rowValues[i].
    m_layout.quantities.push_back({name, staging::MeasuredQuantity::registerType(text)});
    m_layout.valueColumns.push_back(index);
}

// Guesses the format from the first row's time without consuming that row. A problem is kept
// rather than thrown, so that construction succeeds and the error comes up when the first row is
// asked for; the Number returned in those cases merely fills the layout.
TimeFormat MeasurementCsv::timeFormatOfFirstRow()
{
    if (m_layout.columnCount == 0)
        return TimeFormat::Number;
    // Without a header line the first record is already in the reader, and reading again would
    // lose it.
    if (!m_rowReadAhead) {
        try {
            m_rowReadAhead = m_reader.readRecord();
        } catch (const InputError&) {
            m_errorReadAhead = std::current_exception();
            return TimeFormat::Number;
        }
    }
    // A row of another length is refused for that when it is taken.
    if (!m_rowReadAhead || m_reader.fieldCount() < m_layout.cellsNeeded)
        return TimeFormat::Number;
    std::string time(trimBlanks(m_reader.field(m_layout.timeColumn)));
    // Date and time of day are joined by one blank, so that the guess sees them as a single text.
    if (m_layout.timeOfDayColumn)
        time = time + ' ' + std::string(trimBlanks(m_reader.field(*m_layout.timeOfDayColumn)));
    const TimeFormatGuess guess = guessTimeFormat(time, m_layout.decimalPoint);
    const InputPosition position = m_reader.fieldPosition(m_layout.timeColumn);
    const std::string quoted = quotedForMessage(time);
    switch (guess.kind) {
    case TimeFormatGuess::Kind::Date:
        return TimeFormat::Iso;
    case TimeFormatGuess::Kind::NumberLikeDate:
        // Only a warning: the row is still read as a number, since such digits can be a plain
        // count.
        m_warnings.push_back(fmt::format("the times look like dates written YYYYMMDD ({} at line {}) but are read "
                                         "as numbers in --time-unit {}; --time-format '{}' reads them as dates",
                                         quoted, position.line, definitionOf(m_layout.timeUnit).name,
                                         guess.patterns.front()));
        return TimeFormat::Number;
    case TimeFormatGuess::Kind::NeedsPattern:
        // One pattern means that the order of day and month is known from this row, two that it is
        // open; the message offers whichever there are.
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

// The values pointed to belong to this object and are overwritten by the next row read, on either
// path.
bool MeasurementCsv::readRow(MeasurementRow& row)
{
    // A row's series is told by its key cell, which the reader then holds.
    if (!m_layout.keyColumn && readPlainRow(row.ticks)) {
        row.line = m_reader.recordLine();
        row.values = m_rowValues.data();
        return true;
    }
    if (!nextRecord())
        return false;
    row.ticks = convertRecord(m_reader, m_layout, m_rowValues);
    row.line = m_reader.recordLine();
    row.values = m_rowValues.data();
    return true;
}

bool MeasurementCsv::nextRecord()
{
    // The error goes first, before any row read ahead, and is cleared as it is thrown, so it comes
    // up once.
    if (m_errorReadAhead)
        std::rethrow_exception(std::exchange(m_errorReadAhead, nullptr));
    // A row read ahead is handed out by clearing its flag, without reading; the reader still holds
    // its fields.
    return std::exchange(m_rowReadAhead, false) || m_reader.readRecord();
}

// Does the same as readRow but appends the row to `cells`, so the values outlast the next read. A
// false return means the end of the input.
bool MeasurementCsv::readCells(RowCells& cells)
{
    unsigned long long ticks = 0;
    if (!readPlainRow(ticks)) {
        if (!nextRecord())
            return false;
        ticks = convertRecord(m_reader, m_layout, m_rowValues);
    }
    cells.append(m_reader.recordLine(), ticks, m_rowValues);
    return true;
}

// A false return is not the end of the input: it means that the caller must take the record
// through nextRecord, which also throws any pending error.
bool MeasurementCsv::readPlainRow(unsigned long long& ticks)
{
    // A record refused is split again; an input whose records are of another form (missing
    // cells, exponents) stops paying for the try for a while after each.
    constexpr unsigned rowsAfterRefusal = 32;
    // A record read ahead is already split in the reader, and the plain path would go past it to
    // the one after.
    if (m_rowReadAhead || m_errorReadAhead)
        return false;
    // After a refusal the next 32 calls stop here at once, and the 33rd tries the plain path
    // again.
    if (m_rowsUntilPlainTry != 0) {
        --m_rowsUntilPlainTry;
        return false;
    }
    if (m_plainRows->read(m_reader, ticks, m_rowValues.data()))
        return true;
    // Where the buffer holds no whole line the record was not looked at.
    if (!m_reader.nextRecordReads())
        m_rowsUntilPlainTry = rowsAfterRefusal;
    return false;
}

} // namespace quorvel::drevane::decimate
