#include "input/MeasurementCsv.h"

#include "text/DecimalTicks.h"
#include "text/TimeParsing.h"
#include "text/ValueParsing.h"

#include <fmt/format.h>

#include <limits>
#include <unordered_map>

namespace quorvel::drevane::decimate {

MeasurementCsv::MeasurementCsv(CsvReader& reader, TimeUnit timeUnit)
    : m_reader(reader), m_timeUnit(timeUnit), m_quantities(readHeader()), m_rowValues(m_quantities.size()),
      m_cells(m_quantities.size())
{
}

MeasurementCsv::MeasurementCsv(CsvReader& reader, TimeUnit timeUnit, std::vector<Quantity> quantities)
    : m_reader(reader), m_timeUnit(timeUnit), m_quantities(std::move(quantities)), m_rowValues(m_quantities.size()),
      m_cells(m_quantities.size())
{
}

MeasurementCsv::~MeasurementCsv() = default;

std::vector<Quantity> MeasurementCsv::readHeader()
{
    std::vector<Quantity> quantities;
    if (!m_reader.readRecord())
        return quantities;
    std::unordered_map<std::string_view, std::size_t> columns;
    for (std::size_t index = 1; index < m_reader.fieldCount(); ++index) {
        const std::string_view name = trimBlanks(m_reader.field(index));
        if (name.empty())
            throw InputError(m_reader.fieldPosition(index), "empty quantity name");
        if (const auto [known, added] = columns.emplace(name, index + 1); !added)
            throw InputError(m_reader.fieldPosition(index),
                             fmt::format("quantity name {} repeats column {}", quotedForMessage(name), known->second));
        // Bytes that are not UTF-8 all decode to the replacement character, so two such names
        // would become one quantity and the values of one column would be lost.
        const QString text = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
        if (text.toUtf8() != QByteArray::fromRawData(name.data(), static_cast<int>(name.size())))
            throw InputError(m_reader.fieldPosition(index),
                             fmt::format("quantity name {} is not UTF-8 text", quotedForMessage(name)));
        quantities.push_back({std::string(name), staging::MeasuredQuantity::registerType(text)});
    }
    return quantities;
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
    if (!m_reader.readRecord())
        return false;
    const std::size_t columns = m_quantities.size() + 1;
    const std::size_t count = m_reader.fieldCount();
    if (count != columns) {
        const InputPosition position{m_reader.recordLine(), std::min(count, columns) + 1};
        throw InputError(position, fmt::format("{} cell{} where the header has {} column{}", count,
                                               count == 1 ? "" : "s", columns, columns == 1 ? "" : "s"));
    }
    unsigned long long ticks = 0;
    if (!readPlainTime(m_reader.field(0), m_timeUnit, ticks))
        ticks = readTime();
    readValues(m_rowValues);
    cells.append(m_reader.recordLine(), ticks, m_rowValues);
    return true;
}

unsigned long long MeasurementCsv::readTime() const
{
    const std::string_view cell = m_reader.field(0);
    const Parsed<unsigned long long> time = parseTime(cell, m_timeUnit);
    if (time.ok())
        return time.value;
    if (trimBlanks(cell).empty())
        throw InputError(m_reader.fieldPosition(0), "empty time");
    std::string message = fmt::format("time {} {}", quotedForMessage(cell), time.error);
    if (time.error == outOfRangeError) {
        message += " (the last time is ";
        appendTime(message, std::numeric_limits<unsigned long long>::max(), m_timeUnit);
        message += fmt::format(" {})", definitionOf(m_timeUnit).name);
    }
    throw InputError(m_reader.fieldPosition(0), message);
}

void MeasurementCsv::readValues(std::vector<double>& values) const
{
    values.resize(m_quantities.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
        const std::string_view cell = m_reader.field(index + 1);
        if (readPlainValue(cell, values[index]) || readFiniteValue(cell, values[index]))
            continue;
        const Parsed<std::optional<double>> value = parseValue(cell);
        if (!value.ok())
            throw InputError(m_reader.fieldPosition(index + 1),
                             fmt::format("value {} of {} {}", quotedForMessage(cell),
                                         quotedForMessage(m_quantities[index].name), value.error));
        values[index] = value.value.value_or(std::numeric_limits<double>::quiet_NaN());
    }
}

} // namespace quorvel::drevane::decimate
