// The fuzzer's bytes as a recorded measurement for drevane-decimate: the first byte picks the
// time unit, how many bytes each read hands over, the UTC offset and whether '%' starts comment
// lines and the first line is skipped; the second the time format, the delimiter (runs of
// spaces among them), the decimal comma, the missing-value sentinels, a missing header and
// times by a pattern (the unit's choice picks the pattern, the format's whether a date and a
// time column are joined); the rest is the CSV. The columns of text are those that the first
// rows show. Whatever the bytes,
// reading must end in rows or in an InputError that names a place in the input, and:
// - the records and the error are the same in whichever pieces the input arrives;
// - the records read back the same once written out with every field quoted;
// - no two columns are one quantity;
// - every time read writes back as text that reads back as the same tick;
// - the rows of records split where they lie are the rows of records read byte by byte;
// - the rows and the error read in small chunks on several threads are those of one thread;
// - the first rows read ahead to tell the text columns are handed over again, byte for byte.
#include "csv/CsvReader.h"
#include "input/ColumnSample.h"
#include "input/MeasurementCsv.h"
#include "support/ReadingInPieces.h"
#include "support/RowsInParallel.h"
#include "text/IsoTime.h"
#include "text/TimeParsing.h"
#include "text/TimePattern.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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
    // A header that does not fit the settings is named by its line alone, an input without a
    // header line by no place.
    const bool wholeInput = place.line == 0 && std::string_view(error.what()).substr(0, 10) == "the input ";
    if ((place.line < 1 && !wholeInput) || place.line > lineCount(input) || std::strlen(error.what()) == 0)
        fault(fmt::format("error at {}:{} in an input of {} lines: {}", place.line, place.column, lineCount(input),
                          error.what()));
}

using Records = std::vector<std::vector<std::string>>;

// The records up to the end or the first error, that error's place and message, and the
// delimiter the records were split at.
struct Reading {
    Records records;
    std::string error;
    char delimiter = ',';

    bool operator==(const Reading& other) const
    {
        return records == other.records && error == other.error && delimiter == other.delimiter;
    }
};

Reading readRecords(std::string_view input, std::size_t piece, const CsvDialect& dialect)
{
    Reading reading;
    CsvReader reader(drevane_test::readingInPieces(std::string(input), piece), dialect);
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
    reading.delimiter = reader.delimiter();
    return reading;
}

std::string quotedCsv(const Records& records, char delimiter)
{
    std::string csv;
    for (const auto& fields : records) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i != 0)
                csv += delimiter;
            csv += '"';
            for (const char c : fields[i])
                csv += c == '"' ? std::string("\"\"") : std::string(1, c);
            csv += '"';
        }
        csv += '\n';
    }
    return csv;
}

void checkRecords(std::string_view input, std::size_t piece, const CsvDialect& dialect)
{
    const Reading whole = readRecords(input, input.size() + 1, dialect);
    if (!(readRecords(input, piece, dialect) == whole))
        fault(fmt::format("read {} bytes at a time, the records differ from those read at once", piece));
    // Quoted, no field starts a comment, and no line is skipped.
    CsvDialect quoted = dialect;
    quoted.delimiter = whole.delimiter;
    quoted.skipLines = 0;
    if (whole.error.empty() && !(readRecords(quotedCsv(whole.records, whole.delimiter), 4096, quoted) == whole))
        fault("the records differ once written out quoted and read again");
}

// A time read writes back as text that reads back as the same tick, in its format.
void checkTimeWritesBack(unsigned long long ticks, const CsvSettings& settings, TimeFormat format)
{
    std::string text;
    Parsed<unsigned long long> again;
    if (format == TimeFormat::Iso) {
        appendIsoTime(text, ticks);
        again = parseIsoTime(text);
    } else {
        appendTime(text, ticks, settings.timeUnit);
        again = parseTime(text, settings.timeUnit);
    }
    if (!again.ok() || again.value != ticks)
        fault(fmt::format("time {} ticks written as \"{}\" reads back as {} ({})", ticks, text, again.value,
                          again.error));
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

Rows rowsOf(MeasurementRows& source, std::string_view input, const CsvSettings& settings)
{
    Rows rows;
    checkQuantitiesApart(source.quantities());
    MeasurementRow row;
    try {
        while (source.readRow(row)) {
            checkTimeWritesBack(row.ticks, settings, source.timeFormat());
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

Rows readRows(std::string_view input, std::size_t piece, const CsvSettings& settings, const CsvDialect& dialect)
{
    CsvReader reader(drevane_test::readingInPieces(std::string(input), piece), dialect);
    try {
        MeasurementCsv csv(reader, settings);
        return rowsOf(csv, input, settings);
    } catch (const InputError& error) {
        return {{}, errorText(error, input)};
    }
}

// From a file, the chunks after the first are ranges read at their offsets.
Rows readRowsInParallel(std::string_view input, std::size_t piece, const CsvSettings& settings,
                        const CsvDialect& dialect, std::size_t chunkBytes, bool file)
{
    try {
        drevane_test::RowsInParallel rows(
            drevane_test::readingInPieces(std::string(input), piece), settings, dialect, 3, chunkBytes,
            file ? drevane_test::readingAtInPieces(std::string(input), piece) : ReadAtFunction());
        return rowsOf(rows, input, settings);
    } catch (const InputError& error) {
        return {{}, errorText(error, input)};
    }
}

// Read a byte at a time, no record ever lies whole in the reader's buffer, so every record is
// read byte by byte; read in larger pieces, most are split where they lie.
void checkRows(std::string_view input, std::size_t piece, const CsvSettings& settings, const CsvDialect& dialect)
{
    if (readRows(input, piece, settings, dialect) != readRows(input, 1, settings, dialect))
        fault(fmt::format("read {} bytes at a time, the rows differ from those read a byte at a time", piece));
}

// Chunks this small put their edges everywhere: inside quoted fields, between a CR and an LF,
// just before and after an error.
void checkParallelRows(std::string_view input, std::size_t piece, const CsvSettings& settings,
                       const CsvDialect& dialect, std::size_t chunkBytes)
{
    const Rows expected = readRows(input, piece, settings, dialect);
    for (const bool file : {false, true}) {
        if (readRowsInParallel(input, piece, settings, dialect, chunkBytes, file) != expected)
            fault(fmt::format("read {} in chunks of {} bytes on several threads, the rows differ from one thread's",
                              file ? "from a file" : "as a stream", chunkBytes));
    }
}

// The settings with the columns of text that the first rows show, read in pieces as the rows are.
CsvSettings sampledSettings(std::string_view input, std::size_t piece, const CsvSettings& settings,
                            const CsvDialect& dialect)
{
    CsvReader::ReadFunction read = drevane_test::readingInPieces(std::string(input), piece);
    try {
        const ColumnSample sample = sampleColumns(read, dialect, settings);
        std::string again(input.size() + 1, '\0');
        std::size_t filled = 0;
        while (const std::size_t count = read(again.data() + filled, again.size() - filled))
            filled += count;
        if (std::string_view(again.data(), filled) != input)
            fault("the bytes read ahead are not handed over again as they were");
        return sample.settings;
    } catch (const InputError& error) {
        checkPlace(error, input);
        return settings;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const TimeUnit units[] = {TimeUnit::Seconds, TimeUnit::Milliseconds, TimeUnit::Microseconds,
                                     TimeUnit::Nanoseconds};
    static const std::optional<TimeFormat> formats[] = {std::nullopt, TimeFormat::Number, TimeFormat::Iso};
    static const std::optional<char> delimiters[] = {std::nullopt, ',', ';', '\t', CsvDialect::spaceRuns};
    CsvSettings settings;
    settings.timeUnit = units[data[0] % 4];
    const std::size_t piece = data[0] / 4 + 1u;
    settings.timeFormat = formats[data[1] % 3];
    CsvDialect dialect(delimiters[data[1] / 3 % 5]);
    settings.decimalComma = data[1] / 15 % 2 == 1;
    settings.utcOffsetMinutes = data[0] / 32 % 2 == 1 ? -90 : 0;
    if (data[1] / 30 % 2 == 1)
        settings.missingValues = {"-999", "-1.00e+00", "err"};
    settings.noHeader = data[1] / 60 % 2 == 1;
    if (data[0] / 64 % 2 == 1)
        dialect.comment = '%';
    dialect.skipLines = data[0] / 128;
    // Patterns of the forms recorders write, which leave the time unit and the format unused.
    static const char* const patterns[] = {"%d.%m.%Y %H:%M", "%m/%d/%y %H%M", "%d %b %Y %I:%M:%S.%f %p", "%j %H%M%S%z"};
    if (data[1] / 120 % 2 == 1) {
        std::string error;
        settings.timePattern = TimePattern::compile(patterns[data[0] % 4], error);
        settings.timeFormat = TimeFormat::Iso;
        if (data[1] % 3 == 1)
            settings.timeColumn = "1,2";
    }
    // The command line refuses a decimal comma with commas between the fields.
    if (settings.decimalComma && dialect.delimiter == ',')
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    checkRecords(input, piece, dialect);
    settings = sampledSettings(input, piece, settings, dialect);
    checkRows(input, piece, settings, dialect);
    checkParallelRows(input, piece, settings, dialect, data[0] % 16 + 1u);
    return 0;
}
