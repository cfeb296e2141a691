// The fuzzer's bytes as a recorded measurement for drevane-decimate: the first byte picks the
// time unit and how many bytes each read hands over, the rest is the CSV. Whatever the bytes,
// reading must end in rows or in an InputError that names a place in the input, and:
// - the records and the error are the same in whichever pieces the input arrives;
// - the records read back the same once written out with every field quoted;
// - no two columns are one quantity;
// - every time read writes back as text that reads back as the same tick;
// - the rows of records split where they lie are the rows of records read byte by byte;
// - the rows and the error read in small chunks on several threads are those of one thread.
#include "csv/CsvReader.h"
#include "input/MeasurementCsv.h"
#include "input/ParallelRows.h"
#include "support/ReadingInPieces.h"
#include "text/TimeParsing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace quorvel::drevane::decimate;

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Lines as the reader counts them: a CR, an LF or a CRLF ends one.
std::uint64_t lineCount(std::string_view input)
{
    std::uint64_t lines = 1;
    for (std::size_t i = 0; i < input.size(); ++i)
        lines += input[i] == '\r' || (input[i] == '\n' && (i == 0 || input[i - 1] != '\r'));
    return lines;
}

void checkPlace(const InputError& error, std::string_view input)
{
    const InputPosition place = error.position();
    if (place.line < 1 || place.line > lineCount(input) || place.column < 1 || std::strlen(error.what()) == 0)
        fault(fmt::format("error at {}:{} in an input of {} lines: {}", place.line, place.column, lineCount(input),
                          error.what()));
}

using Records = std::vector<std::vector<std::string>>;

// The records up to the end or the first error, and that error's place and message.
struct Reading {
    Records records;
    std::string error;

    bool operator==(const Reading& other) const { return records == other.records && error == other.error; }
};

Reading readRecords(std::string_view input, std::size_t piece)
{
    Reading reading;
    CsvReader reader(drevane_test::readingInPieces(std::string(input), piece));
    try {
        while (reader.readRecord()) {
            std::vector<std::string> fields;
            for (std::size_t i = 0; i < reader.fieldCount(); ++i)
                fields.emplace_back(reader.field(i));
            reading.records.push_back(std::move(fields));
        }
    } catch (const InputError& error) {
        checkPlace(error, input);
        reading.error = fmt::format("{}:{}: {}", error.position().line, error.position().column, error.what());
    }
    return reading;
}

std::string quotedCsv(const Records& records)
{
    std::string csv;
    for (const auto& fields : records) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            csv += i == 0 ? "\"" : ",\"";
            for (const char c : fields[i])
                csv += c == '"' ? std::string("\"\"") : std::string(1, c);
            csv += '"';
        }
        csv += '\n';
    }
    return csv;
}

void checkRecords(std::string_view input, std::size_t piece)
{
    const Reading whole = readRecords(input, input.size() + 1);
    if (!(readRecords(input, piece) == whole))
        fault(fmt::format("read {} bytes at a time, the records differ from those read at once", piece));
    if (whole.error.empty() && !(readRecords(quotedCsv(whole.records), 4096) == whole))
        fault("the records differ once written out quoted and read again");
}

// Two columns that became one quantity would lose the values of one of them.
void checkQuantitiesApart(const std::vector<Quantity>& quantities)
{
    std::set<quorvel::staging::MeasuredQuantity::Type> types;
    for (const Quantity& quantity : quantities)
        if (!types.insert(quantity.type).second)
            fault(fmt::format("the column \"{}\" is a quantity of an earlier column", quantity.name));
}

// A row as read: its line, time and the bits of each value by column, so that NaN compares too.
using RowBits = std::vector<std::uint64_t>;

// The rows, and the error's place and message if there is one.
using Rows = std::pair<std::vector<RowBits>, std::string>;

std::string errorText(const InputError& error, std::string_view input)
{
    checkPlace(error, input);
    return fmt::format("{}:{} {}", error.position().line, error.position().column, error.what());
}

Rows rowsOf(MeasurementRows& source, std::string_view input, TimeUnit unit)
{
    Rows rows;
    checkQuantitiesApart(source.quantities());
    MeasurementRow row;
    try {
        while (source.readRow(row)) {
            std::string text;
            appendTime(text, row.ticks, unit);
            const Parsed<unsigned long long> again = parseTime(text, unit);
            if (!again.ok() || again.value != row.ticks)
                fault(fmt::format("time {} ticks written as \"{}\" reads back as {} ({})", row.ticks, text, again.value,
                                  again.error));
            RowBits bits{row.line, row.ticks};
            for (std::size_t index = 0; index < source.quantities().size(); ++index) {
                const double value = row.values[index];
                bits.push_back(0);
                std::memcpy(&bits.back(), &value, sizeof value);
            }
            rows.first.push_back(std::move(bits));
        }
    } catch (const InputError& error) {
        rows.second = errorText(error, input);
    }
    return rows;
}

Rows readRows(std::string_view input, std::size_t piece, TimeUnit unit)
{
    CsvReader reader(drevane_test::readingInPieces(std::string(input), piece));
    try {
        MeasurementCsv csv(reader, unit);
        return rowsOf(csv, input, unit);
    } catch (const InputError& error) {
        return {{}, errorText(error, input)};
    }
}

Rows readRowsInParallel(std::string_view input, std::size_t piece, TimeUnit unit, std::size_t chunkBytes)
{
    try {
        ParallelRows rows(drevane_test::readingInPieces(std::string(input), piece), unit, 3, chunkBytes);
        rows.start();
        return rowsOf(rows, input, unit);
    } catch (const InputError& error) {
        return {{}, errorText(error, input)};
    }
}

// Read a byte at a time, no record ever lies whole in the reader's buffer, so every record is
// read byte by byte; read in larger pieces, most are split where they lie.
void checkRows(std::string_view input, std::size_t piece, TimeUnit unit)
{
    if (readRows(input, piece, unit) != readRows(input, 1, unit))
        fault(fmt::format("read {} bytes at a time, the rows differ from those read a byte at a time", piece));
}

// Chunks this small put their edges everywhere: inside quoted fields, between a CR and an LF,
// just before and after an error.
void checkParallelRows(std::string_view input, std::size_t piece, TimeUnit unit, std::size_t chunkBytes)
{
    if (readRowsInParallel(input, piece, unit, chunkBytes) != readRows(input, piece, unit))
        fault(fmt::format("read in chunks of {} bytes on several threads, the rows differ from one thread's",
                          chunkBytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const TimeUnit units[] = {TimeUnit::Seconds, TimeUnit::Milliseconds, TimeUnit::Microseconds,
                                     TimeUnit::Nanoseconds};
    const TimeUnit unit = units[data[0] % 4];
    const std::size_t piece = data[0] / 4 + 1u;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    checkRecords(input, piece);
    checkRows(input, piece, unit);
    checkParallelRows(input, piece, unit, data[0] % 16 + 1u);
    return 0;
}
