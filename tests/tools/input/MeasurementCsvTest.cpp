#include "input/MeasurementCsv.h"
#include "support/ReadingInPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate;
using drevane_test::readingInPieces;

namespace {

struct Row {
    std::uint64_t line;
    unsigned long long ticks;
    // By column, the bits of each value, so that NaN compares too.
    std::vector<std::uint64_t> valueBits;

    bool operator==(const Row& other) const
    {
        return line == other.line && ticks == other.ticks && valueBits == other.valueBits;
    }
};

struct Reading {
    std::vector<Row> rows;
    std::string error;
};

Reading readRows(const std::string& csv, std::size_t piece, const CsvDialect& dialect = CsvDialect())
{
    Reading reading;
    CsvReader reader(readingInPieces(csv, piece), dialect);
    try {
        MeasurementCsv measurement(reader, CsvSettings());
        MeasurementRow row;
        while (measurement.readRow(row)) {
            Row read{row.line, row.ticks, {}};
            for (std::size_t index = 0; index < measurement.quantities().size(); ++index) {
                const double value = row.values[index];
                std::uint64_t bits = 0;
                std::memcpy(&bits, &value, sizeof value);
                read.valueBits.push_back(bits);
            }
            reading.rows.push_back(std::move(read));
        }
    } catch (const InputError& error) {
        reading.error =
            std::to_string(error.position().line) + ":" + std::to_string(error.position().column) + " " + error.what();
    }
    return reading;
}

std::string digits(std::mt19937_64& random, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('0' + random() % 10);
    return text;
}

// Mostly plain decimals of every length, and now and then a cell of another form, or one that
// is wrong.
std::string cell(std::mt19937_64& random, bool time)
{
    static const char* const others[] = {"", " 2.5", "+3", "1e5", "nan", "-inf", ".5", "7.", "1.2.3", "x", "\"4.5\""};
    if (random() % 40 == 0)
        return others[random() % std::size(others)];
    std::string text = !time && random() % 3 == 0 ? "-" : "";
    text += digits(random, 1 + random() % (random() % 4 == 0 ? 19 : 9));
    if (random() % 4 != 0)
        text += "." + digits(random, 1 + random() % (random() % 4 == 0 ? 19 : 9));
    return text;
}

// Rows split where they lie in the reader's buffer, and read there, must be the rows read a byte
// at a time: the same times, values, lines and, where a row is wrong (a cell too few among
// them), the same error; a cell past the header's is not read.
TEST(MeasurementCsvTest, RowsWholeInTheBufferReadAsByteByByte)
{
    std::mt19937_64 random(17);
    for (int round = 0; round < 300; ++round) {
        std::string csv = "time,a,b,c\n";
        const int rows = 1 + static_cast<int>(random() % 40);
        for (int row = 0; row < rows; ++row) {
            csv += cell(random, true);
            const int cells = random() % 30 == 0 ? 2 + static_cast<int>(random() % 3) : 3;
            for (int column = 0; column < cells; ++column)
                csv += "," + cell(random, false);
            csv += random() % 5 == 0 ? "\r\n" : "\n";
        }
        if (random() % 2 == 0)
            csv.pop_back();
        const Reading whole = readRows(csv, csv.size());
        const Reading byteByByte = readRows(csv, 1);
        ASSERT_EQ(whole.error, byteByByte.error) << csv;
        ASSERT_TRUE(whole.rows == byteByByte.rows) << csv;
    }
}

// Cells that a plain row reads where they lie and cells that send it to the general path, in
// the first, a middle and the last value column, before an LF, a CRLF and the end of the input:
// each row as read a byte at a time, the error too.
TEST(MeasurementCsvTest, EdgeCellsReadInPlaceAsByteByByte)
{
    static const std::vector<std::vector<std::string>> groups = {
        // Blanks, signs, points and leading zeros.
        {"", " ", "\t", " 2.5", "2.5 ", "-0", "0", "007.50", "-007.50", "+0.5", "-.5", ".5", "7.", "1.2.3", "--1"},
        // Markers, texts and exponents.
        {"-", "NA", "nan", "-nan", "NaN", "inf", "-inf", "Infinity", "x", "\"4.5\"", "4\"5", "1e5", "1E-3", "1e400"},
        // Long digits, and those near the midpoint of two doubles.
        {"9007199254740993", "9007199254740995", "-9007199254740993", "0.30000000000000004", "4503599627370496.5"},
        {"1.00000000000000011102230246251565", "123456789012345678.5", "12345678901234567890", "0.1234567890123456"},
        {"0.12345678901234567", "12345678.5", "1234567.12345678", "1234567.123456789", "99999999.99999999"},
        {"0.0000000000000000001", "19.8066", "-19.806584", "2.5e+300"}};
    std::vector<std::string> cells;
    for (const std::vector<std::string>& group : groups)
        cells.insert(cells.end(), group.begin(), group.end());
    for (const std::string& text : cells) {
        for (const int column : {0, 1, 2}) {
            for (const char* const lineEnd : {"\n", "\r\n", ""}) {
                std::string row[3] = {"1.5", "-2", "3.25"};
                row[column] = text;
                const std::string csv = "time,a,b,c\n0.5," + row[0] + "," + row[1] + "," + row[2] + "\r\n1.25," +
                                        row[2] + "," + row[0] + "," + row[1] + lineEnd;
                const Reading whole = readRows(csv, csv.size());
                const Reading byteByByte = readRows(csv, 1);
                ASSERT_EQ(whole.error, byteByByte.error) << testing::PrintToString(csv);
                ASSERT_TRUE(whole.rows == byteByByte.rows) << testing::PrintToString(csv);
            }
        }
    }
    for (const char* const time : {"", " 3", "-1", "1e3", "0.0000001", "0.00000015", "1234567890123.4567", "7.",
                                   "00000000000000000000001", "1844674407370.9551615", "1844674407370.9551616"}) {
        const std::string csv = std::string("time,a\n") + time + ",1\n2000000000000,2\n";
        const Reading whole = readRows(csv, csv.size());
        const Reading byteByByte = readRows(csv, 1);
        ASSERT_EQ(whole.error, byteByByte.error) << csv;
        ASSERT_TRUE(whole.rows == byteByByte.rows) << csv;
    }
}

// A delimiter that a number may hold ends the field before the number does.
TEST(MeasurementCsvTest, RowsSplitAtADelimiterInsideNumbersReadAsByteByByte)
{
    for (const char delimiter : {'.', '-', '7', '|'}) {
        std::string csv = "time,a,b\n0.5,1.75,-2\n1,-7.5,\n2,27.07,-0.7\n3,,1\n";
        std::replace(csv.begin(), csv.end(), ',', delimiter);
        const Reading whole = readRows(csv, csv.size(), delimiter);
        const Reading byteByByte = readRows(csv, 1, delimiter);
        ASSERT_EQ(whole.error, byteByByte.error) << csv;
        ASSERT_TRUE(whole.rows == byteByByte.rows) << csv;
    }
}

// The same for ISO 8601 times, of the forms a row may hold and some it may not, after a first
// row that makes the column one of dates and times.
TEST(MeasurementCsvTest, RowsWithIsoTimesWholeInTheBufferReadAsByteByByte)
{
    static const char* const odd[] = {"2025-06-01 08:00:01",
                                      "2025-06-01T08:00:01+02:00",
                                      "2025-06-01T08:00:01,5Z",
                                      " 2025-06-01T08:00:01Z",
                                      "2025-06-01",
                                      "x",
                                      "",
                                      "12.5",
                                      "2025-13-01T00:00:00Z"};
    std::mt19937_64 random(23);
    for (int round = 0; round < 300; ++round) {
        std::string csv = "time,a\n2025-06-01T08:00:00.000Z,1\n";
        const int rows = 1 + static_cast<int>(random() % 40);
        for (int row = 0; row < rows; ++row) {
            char time[40];
            std::snprintf(time, sizeof time, "2025-06-01T08:%02d:%02d.%03dZ", static_cast<int>(random() % 60),
                          static_cast<int>(random() % 60), static_cast<int>(random() % 1000));
            csv += random() % 20 == 0 ? odd[random() % std::size(odd)] : time;
            csv += "," + cell(random, false) + (random() % 5 == 0 ? "\r\n" : "\n");
        }
        const Reading whole = readRows(csv, csv.size());
        const Reading byteByByte = readRows(csv, 1);
        ASSERT_EQ(whole.error, byteByByte.error) << csv;
        ASSERT_TRUE(whole.rows == byteByByte.rows) << csv;
    }
}

} // namespace
