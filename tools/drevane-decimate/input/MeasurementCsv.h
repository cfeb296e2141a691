// A measurement recorded as CSV: a header line naming the time column (any name) and the
// quantities (non-empty, unique), then one row per time with a cell for every column read.
// Names that are not UTF-8 are read as Windows-1252.
#pragma once

#include "csv/CsvReader.h"
#include "input/MeasurementRows.h"
#include "input/RowCells.h"
#include "input/RowConversion.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::drevane::decimate {

// How to read the file, as the command line says it; the delimiter is the reader's.
struct CsvSettings {
    // None: as the first row's time tells (TimeFormatGuess.h).
    std::optional<TimeFormat> timeFormat;
    // Dates and times by this pattern (with an Iso timeFormat).
    std::optional<TimePattern> timePattern;
    TimeUnit timeUnit = TimeUnit::Seconds;
    int utcOffsetMinutes = 0;
    // Needs a delimiter other than the comma.
    bool decimalComma = false;
    // A header name, or a 1-based position when all digits; empty: the first column. Two of
    // them with a comma between ("date,time"), unless a column has that name, join their cells
    // with a space.
    std::string timeColumn;
    // The quantities' names, in the order wanted; empty: every column but the time's, the
    // excluded ones and those that hold text.
    std::vector<std::string> columns;
    // Names of columns not read, where `columns` is empty.
    std::vector<std::string> exclude;
    // Field indexes of the columns that the first rows show to hold text, where `columns` is empty.
    std::vector<std::size_t> textColumns;
    // The first line is a row, and the columns are named by their positions from 1.
    bool noHeader = false;
    // Cells read as missing besides the usual markers.
    std::vector<std::string> missingValues;
    // The name of the column whose cells tell the series of a row; empty: one series.
    std::string groupBy;
};

class MeasurementCsv : public MeasurementRows {
public:
    // Reads the header, and for an automatic time format the first row's time as well. Throws
    // InputError for an input without a header line (empty, blank, or a byte-order mark alone),
    // and for a header that does not fit the settings: an empty or repeated quantity name, one named like the
    // output's time column, a time column or chosen column that is not there, a comma-separated
    // header with a decimal comma, a header of numbers only (a file without one).
    MeasurementCsv(CsvReader& reader, const CsvSettings& settings);
    // Rows that continue a CSV whose header another reader took, in that header's layout: no
    // header is read and no time format told.
    MeasurementCsv(CsvReader& reader, RowLayout layout);
    ~MeasurementCsv() override;

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_layout.quantities; }
    [[nodiscard]] TimeFormat timeFormat() const override { return m_layout.timeFormat; }
    [[nodiscard]] std::vector<std::string> warnings() const override { return m_warnings; }
    // Throws InputError as convertRecord does.
    [[nodiscard]] bool readRow(MeasurementRow& row) override;
    [[nodiscard]] bool nextRowReads() const override
    {
        return !m_rowReadAhead && !m_errorReadAhead && m_reader.nextRecordReads();
    }

    // Appends the next row to `cells`, or false at the end; throws as readRow does. It touches
    // nothing but the reader and `cells`, so another thread can take the cells over.
    [[nodiscard]] bool readCells(RowCells& cells);

    // Moves the reader to the next row's record, unread, or false at the end; throws as the
    // reader does.
    [[nodiscard]] bool nextRecord();

    [[nodiscard]] CsvReader& reader() const { return m_reader; }
    [[nodiscard]] const RowLayout& layout() const { return m_layout; }
    // The header's names by field index, in UTF-8; empty without a header.
    [[nodiscard]] const std::vector<std::string>& columnNames() const { return m_names; }
    // Some name was not UTF-8, and was read as Windows-1252.
    [[nodiscard]] bool namesReadAsLatin1() const { return m_namesReadAsLatin1; }

private:
    void readHeader(const CsvSettings& settings);
    void chooseColumns(const CsvSettings& settings);
    void addQuantity(std::size_t index);
    // The one column named `name`, as an option names it.
    [[nodiscard]] std::size_t columnNamed(std::string_view name, std::string_view option) const;
    // One column of --time-column: a name, or a position from 1.
    [[nodiscard]] std::size_t timeColumnOf(std::string_view column, const CsvSettings& settings) const;
    // The time column, and the time of day's of "date,time".
    [[nodiscard]] std::pair<std::size_t, std::optional<std::size_t>> timeColumnsOf(const CsvSettings& settings) const;
    // Reads the first row ahead; an error in it is raised when the row is taken.
    [[nodiscard]] TimeFormat timeFormatOfFirstRow();
    // The next row into m_rowValues where PlainRowReader reads it, unless a row was read ahead.
    [[nodiscard]] bool readPlainRow(unsigned long long& ticks);

    CsvReader& m_reader;
    RowLayout m_layout;
    std::vector<std::string> m_names;
    std::vector<bool> m_latin1Names;
    bool m_namesReadAsLatin1 = false;
    std::vector<double> m_rowValues;
    // Once the layout is known.
    std::optional<PlainRowReader> m_plainRows;
    std::size_t m_rowsUntilPlainTry = 0;
    bool m_rowReadAhead = false;
    std::exception_ptr m_errorReadAhead;
    std::vector<std::string> m_warnings;
};

} // namespace quorvel::drevane::decimate
