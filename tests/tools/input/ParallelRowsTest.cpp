#include "input/ParallelRows.h"
#include "csv/CompressedInput.h"
#include "input/TaskHandOff.h"
#include "support/Compressing.h"
#include "support/ReadingInPieces.h"
#include "support/RowsInParallel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate;

namespace {

// How the command line asks for the input to be read.
struct Reading {
    CsvSettings settings;
    // None: told from the header.
    std::optional<char> delimiter = ',';
    bool compressed = false;
};

Reading withDelimiter(std::optional<char> delimiter, CsvSettings settings = {})
{
    return {std::move(settings), delimiter};
}

CsvSettings settingsOf(std::optional<TimeFormat> format, std::string timeColumn = {},
                       std::vector<std::string> columns = {}, bool decimalComma = false, int utcOffsetMinutes = 0)
{
    CsvSettings settings;
    settings.timeFormat = format;
    settings.timeColumn = std::move(timeColumn);
    settings.columns = std::move(columns);
    settings.decimalComma = decimalComma;
    settings.utcOffsetMinutes = utcOffsetMinutes;
    return settings;
}

// The bytes arrive in pieces of `piece`; compressed ones through the decompressing reader, which
// the returned function owns.
CsvReader::ReadFunction readingOf(const std::string& csv, const Reading& reading, std::size_t piece)
{
    if (!reading.compressed)
        return drevane_test::readingInPieces(csv, piece);
    auto input = std::make_shared<CompressedInput>(drevane_test::readingInPieces(csv, piece));
    return [input](char* buffer, std::size_t capacity) { return input->read(buffer, capacity); };
}

// Everything a reading gives the pipeline: the quantities, the time format, each row, and the
// error that ends it.
std::string transcript(MeasurementRows& rows, const std::vector<Quantity>& quantities)
{
    std::string text = rows.timeFormat() == TimeFormat::Iso ? "iso|" : "number|";
    for (const Quantity& quantity : quantities)
        text += quantity.name + "|";
    text += "\n";
    MeasurementRow row;
    try {
        while (rows.readRow(row)) {
            text += fmt::format("{}:{}", row.line, row.ticks);
            for (std::size_t index = 0; index < quantities.size(); ++index)
                text += fmt::format(" {}", row.values[index]);
            text += "\n";
        }
    } catch (const InputError& error) {
        text += fmt::format("error {}:{}: {}\n", error.position().line, error.position().column, error.what());
    }
    return text;
}

std::string headerError(const InputError& error)
{
    return fmt::format("header error {}:{}: {}\n", error.position().line, error.position().column, error.what());
}

std::string readInOneThread(const std::string& csv, const Reading& reading)
{
    CsvReader reader(readingOf(csv, reading, 5), reading.delimiter);
    try {
        MeasurementCsv rows(reader, reading.settings);
        return transcript(rows, rows.quantities());
    } catch (const InputError& error) {
        return headerError(error);
    }
}

// A file's chunks after the first are ranges, read at their offsets: `file` holds the bytes those
// reads find, the file as it is then.
std::string readInParallel(const std::string& csv, const Reading& reading, unsigned threads, std::size_t chunkBytes,
                           std::size_t piece, std::optional<std::string> file = std::nullopt)
{
    try {
        drevane_test::RowsInParallel rows(readingOf(csv, reading, piece), reading.settings, reading.delimiter, threads,
                                          chunkBytes,
                                          file ? drevane_test::readingAtInPieces(*file, piece) : ReadAtFunction());
        return transcript(rows, rows.quantities());
    } catch (const InputError& error) {
        return headerError(error);
    }
}

// Every input read by several threads in chunks of every size up to past the input, as it
// arrives whole or in short pieces, from a stream or from a file, must give what one thread gives.
void expectSameAsOneThread(const std::string& csv, const std::vector<std::size_t>& chunkSizes,
                           const Reading& reading = {})
{
    const std::string expected = readInOneThread(csv, reading);
    for (const std::size_t chunkBytes : chunkSizes) {
        for (const unsigned threads : {2U, 3U, 8U}) {
            for (const std::size_t piece : {std::size_t{3}, csv.size() + 1}) {
                for (const bool file : {false, true}) {
                    if (file && reading.compressed)
                        continue;
                    ASSERT_EQ(readInParallel(csv, reading, threads, chunkBytes, piece,
                                             file ? std::optional(csv) : std::nullopt),
                              expected)
                        << "chunks of " << chunkBytes << " bytes, " << threads << " threads, pieces of " << piece
                        << " bytes, " << (file ? "a file" : "a stream") << ", input:\n"
                        << csv;
                }
            }
        }
    }
}

std::vector<std::size_t> everyChunkSizeUpTo(std::size_t largest)
{
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1; size <= largest; ++size)
        sizes.push_back(size);
    return sizes;
}

struct Case {
    const char* name;
    std::string csv;
    Reading reading;
};

const CsvSettings isoTimes = settingsOf(TimeFormat::Iso);
const CsvSettings autoTimes = settingsOf(std::nullopt);

// Each case puts what a chunk edge could break somewhere an edge falls for one of the sizes.
const Case cases[] = {
    {"Plain", "t,a,b\n0,1,2\n0.5,3,4\n1.5,5,6\n", {}},
    {"QuotedFieldsWithSeparatorsQuotesAndLineEnds",
     "t,\"a,\"\"x\"\"\",\"b\nc\"\n\"0\",\"1\",2\n0.5,\"3\",\"4\"\n\"1\",\"5\",\"6\"\n",
     {}},
    {"LineEndInAQuotedNameBeforeManyRows", "t,\"a\r\nb\"\n1,2\n2,3\n3,4\n4,5\n5,6\n", {}},
    {"CrLfLoneCrAndBlankLines", "\r\nt,a\r\n\r\n0,1\r\r1,2\n\n\n2,3\r\n", {}},
    {"ByteOrderMark", "\xEF\xBB\xBFt,a\n0,1\n1,2\n", {}},
    {"ByteOrderMarkBytesLaterAreAValue",
     "t,a\n0,1\n\xEF\xBB\xBF"
     "1,2\n",
     {}},
    {"EmptyCellsAndNoFinalLineEnd", "t,a,b\n0,,1\n1,2,\n2,,", {}},
    {"BadValueAfterRows", "t,a\n0,1\n1,2\n2,3\n3,x\n4,5\n", {}},
    {"WrongCellCount", "t,a\n0,1\n1,2,3\n2,3\n", {}},
    {"UnclosedQuote", "t,a\n0,1\n1,\"2\n2,3\n", {}},
    {"ByteAfterClosingQuote", "t,a\n0,1\n1,\"2\"x,3\n4,\"5\"\n", {}},
    {"QuoteInsideAnUnquotedField", "t,a\n0,1\"\n1,\"2\"\n", {}},
    {"ErrorInTheHeader", "t,a,a\n0,1,2\n", {}},
    {"HeaderOnly", "t,a\n", {}},
    {"Empty", "", {}},
    {"BlankLinesOnly", "\n\r\n\n", {}},
    {"SemicolonsTold", "t;\"a;x\";b\n0;1;2\n1;\"3\n\";4\r\n2;5;6\n", withDelimiter(std::nullopt)},
    {"SemicolonsGiven", "t;a\n0;1\n1;\"2;\"\n", withDelimiter(';')},
    {"SemicolonsToldAfterBlankLinesAndAMark", "\xEF\xBB\xBF\n\r\nt;\"a\nb\";c\n0;1;2\n1;3;4\n",
     withDelimiter(std::nullopt)},
    {"CommaInQuotesBeforeASemicolon", "\"t,u\";a\n0;\"1\n,\"\n", withDelimiter(std::nullopt)},
    {"TabsTold", "t\ta\tb\n0\t\"1\t\n\"\t2\n1\t3\t4\n", withDelimiter(std::nullopt)},
    {"DecimalCommas", "t;a;b\n0,5;1,25;\"2,5\"\n1,5;-3,0;\n2;x,1;4\n",
     withDelimiter(std::nullopt, settingsOf(std::nullopt, {}, {}, true))},
    {"CommaHeaderWithDecimalComma", "t,a\n0,1\n", withDelimiter(std::nullopt, settingsOf(std::nullopt, {}, {}, true))},
    {"ChosenColumnsAroundText", "status,a,t,note,b\nOK,1,0,\"x,\ny\",2\nFAIL,3,1,z,4\nOK,5,2,,\n",
     withDelimiter(',', settingsOf(std::nullopt, "t", {"b", "a"}))},
    {"ChosenColumnBadValue", "t,a,s\n0,1,OK\n1,2,OK\n2,y,OK\n3,4,OK\n",
     withDelimiter(',', settingsOf(std::nullopt, {}, {"a"}))},
    {"TimeColumnByPosition", "a;t\n1;0\n2;1\n3;\n", withDelimiter(';', settingsOf(std::nullopt, "2"))},
    {"IsoTimesWithZonesAndFractions",
     "time,a\n2024-05-01T12:00:00.25Z,1\n2024-05-01 14:00:00.123456789+02:00,2\n"
     "\"2024-05-01T12:00:01-0130\",3\n2024-05-01T12:00:02.00000005Z,4\n",
     withDelimiter(',', autoTimes)},
    {"IsoTimesWithAnOffsetAndSemicolons", "time;a\r\n2024-02-29T00:00:00;1,5\r\n2024-02-29T00:00:01.5;2\r\n",
     withDelimiter(std::nullopt, settingsOf(std::nullopt, {}, {}, true, 120))},
    {"NumberAmongIsoTimes", "t,a\n2024-05-01T12:00:00Z,1\n2024-05-01T12:00:01Z,2\n3,3\n2024-05-01T12:00:04Z,4\n",
     withDelimiter(',', autoTimes)},
    {"IsoAmongNumbers", "t,a\n1,1\n2,2\n2024-05-01T12:00:00Z,3\n4,4\n", withDelimiter(',', autoTimes)},
    {"IsoGivenButNumbersFirst", "t,a\n1,1\n2,2\n", withDelimiter(',', isoTimes)},
    {"ImpossibleDate", "t,a\n2024-02-28T00:00:00Z,1\n2023-02-29T00:00:00Z,2\n", withDelimiter(',', autoTimes)},
    {"BadFirstRowHeldBack", "t,a\n2024-05-01T12:00:00Z,\"1\"x\n2024-05-01T12:00:01Z,2\n",
     withDelimiter(',', autoTimes)},
    {"FirstRowAfterBlankLines", "t,a\n\n\n\n2024-05-01T12:00:00Z,1\n2024-05-01T12:00:01Z,2\n",
     withDelimiter(',', autoTimes)},
};

// Plain rows, and only far on line ends in a quoted note, which every chunk size puts at a cut.
std::string quotedLineEndLate()
{
    std::string csv = "t,a,note,b\r\n";
    for (int row = 0; row < 40; ++row)
        csv += fmt::format("{},{},ok,{}\r\n", row, row * 3, row % 5);
    return csv + "40,4,\"x\ny\",2\r\n41,1,\"\"\"x\r\n\n\",3\n42,5,,6\r\n43,7,\"\r\",8\n44,\"9\",\"\n\",1";
}

const Reading leavingOutTheNote = withDelimiter(',', settingsOf(std::nullopt, "t", {"a", "b"}));

class SameAsOneThread : public testing::TestWithParam<Case> {};

TEST_P(SameAsOneThread, InChunksOfEverySize)
{
    expectSameAsOneThread(GetParam().csv, everyChunkSizeUpTo(GetParam().csv.size() + 1), GetParam().reading);
}

INSTANTIATE_TEST_SUITE_P(ParallelRowsTest, SameAsOneThread, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(ParallelRowsTest, AQuotedLineEndLateInAFileAtEveryCut)
{
    const std::string csv = quotedLineEndLate();
    ASSERT_EQ(readInOneThread(csv, leavingOutTheNote).find("error"), std::string::npos);
    expectSameAsOneThread(csv, everyChunkSizeUpTo(csv.size() + 1), leavingOutTheNote);
    // Read a byte at a time, a CR is the last byte of every look at a cut.
    const std::string expected = readInOneThread(csv, leavingOutTheNote);
    for (const std::size_t chunkBytes : everyChunkSizeUpTo(csv.size() + 1))
        ASSERT_EQ(readInParallel(csv, leavingOutTheNote, 3, chunkBytes, 1, csv), expected) << chunkBytes;
}

// A file that shrinks or grows while its ranges are read gives the rows of the file as the
// ranges find it, whole records only at their places, and never more than it holds.
TEST(ParallelRowsTest, AFileThatChangesWhileItIsReadGivesTheRowsItThenHolds)
{
    const std::string csv = quotedLineEndLate();
    const std::string grown = csv + "\r\n45,9,\"1\n0\",1\n46,,,1\n";
    for (const std::size_t cut : {csv.size() / 2, csv.size() / 2 + 1, csv.size() - 20}) {
        const std::string shrunk = csv.substr(0, cut);
        for (const std::size_t chunkBytes : {std::size_t{16}, std::size_t{40}}) {
            EXPECT_EQ(readInParallel(csv, leavingOutTheNote, 3, chunkBytes, csv.size() + 1, shrunk),
                      readInOneThread(shrunk, leavingOutTheNote))
                << "cut at " << cut << ", chunks of " << chunkBytes;
        }
    }
    for (const std::size_t piece : {std::size_t{3}, grown.size()})
        EXPECT_EQ(readInParallel(csv, leavingOutTheNote, 3, 16, piece, grown),
                  readInOneThread(grown, leavingOutTheNote));
}

// What a random measurement looks like beyond its records: the separator, the decimal mark,
// ISO times, and a text column that only a choice of columns can leave out, the time not first.
struct Style {
    char separator = ',';
    bool decimalComma = false;
    bool iso = false;
    bool textColumn = false;
};

std::string randomTime(std::mt19937& random, int row, const Style& style)
{
    const auto pick = [&random](std::initializer_list<const char*> choices) {
        return *(choices.begin() + std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random));
    };
    // Now and then a time of the other format, which only the first row's may set.
    const bool iso = style.iso != (std::uniform_int_distribution(0, 40)(random) == 0);
    if (!iso)
        return fmt::format(fmt::runtime(pick({"{}", "{}", "\"{}\""})), row);
    return fmt::format(fmt::runtime(pick({"2024-05-01T12:{:02}:{:02}", "\"2024-05-01 12:{:02}:{:02}\""})), row / 60,
                       row % 60) +
           pick({"", ".5", ".123456789", ".00000005"}) + pick({"Z", "", "+02:00", "-0130"});
}

// Random records of quoted and unquoted cells, line ends of every kind, blank lines, empty
// cells and now and then a cell or a record that is wrong. The reading that fits the style
// comes with it.
std::pair<std::string, Reading> randomMeasurement(std::mt19937& random, const Style& style = {})
{
    const auto pick = [&random](std::initializer_list<const char*> choices) {
        return *(choices.begin() + std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random));
    };
    const std::string separator(1, style.separator);
    const int columns = std::uniform_int_distribution(1, 4)(random);
    Reading reading = withDelimiter(style.separator == ',' ? std::optional<char>(',') : std::nullopt,
                                    settingsOf(std::nullopt, {}, {}, style.decimalComma));
    std::vector<std::string> names;
    std::string csv = pick({"", "", "\xEF\xBB\xBF", "\n"});
    const int textAt = style.textColumn ? std::uniform_int_distribution(0, columns)(random) : -1;
    const int timeAt = style.textColumn ? std::uniform_int_distribution(0, columns)(random) : 0;
    // Cells in order, each of `cell`'s kinds at its column: t the time, s the text, q a quantity.
    std::string kinds(static_cast<std::size_t>(columns), 'q');
    kinds.insert(static_cast<std::size_t>(timeAt), 1, 't');
    if (textAt >= 0)
        kinds.insert(static_cast<std::size_t>(textAt), 1, 's');
    for (std::size_t column = 0; column < kinds.size(); ++column) {
        csv += column == 0 ? "" : separator;
        if (kinds[column] != 'q') {
            csv += kinds[column];
            continue;
        }
        const int name = static_cast<int>(names.size());
        const char* format = pick({"a{}", "\"b,{}\"", "\"c\n{}\"", "\"d\"\"{}\""});
        csv += fmt::format(fmt::runtime(format), name);
        const std::string unquoted = fmt::format(fmt::runtime(format), name);
        names.push_back(unquoted[0] != '"' ? unquoted
                        : format[1] == 'd' ? fmt::format("d\"{}", name)
                                           : unquoted.substr(1, unquoted.size() - 2));
    }
    if (style.textColumn) {
        reading.settings.timeColumn = "t";
        reading.settings.columns.assign(names.rbegin(), names.rend());
    }
    const int rows = std::uniform_int_distribution(0, 30)(random);
    for (int row = 0; row < rows; ++row) {
        csv += pick({"\n", "\n", "\r\n", "\r", "\n\n", "\r\n\r\n"});
        const std::size_t cells = std::uniform_int_distribution(0, 60)(random) == 0 ? kinds.size() + 1 : kinds.size();
        for (std::size_t cell = 0; cell < cells; ++cell) {
            csv += cell == 0 ? "" : separator;
            const char kind = cell < kinds.size() ? kinds[cell] : 'q';
            if (kind == 't') {
                csv += randomTime(random, row, style);
                continue;
            }
            if (kind == 's') {
                csv += pick({"OK", "FAIL", "", "\"a,b;c\td\"", "\"x\ny\""});
                continue;
            }
            std::string value =
                pick({"1.5", "-2", "",  "\"3\"", "\"\"", "1e3", "0.125", "nan", "4",        "\"5\"", "6",
                      "7",   "8",  "9", "10",    "11",   "12",  "13",    "x",   "\"1\n2\"", "\"1\"2"});
            if (style.decimalComma)
                std::replace(value.begin(), value.end(), '.', ',');
            csv += value;
        }
    }
    csv += pick({"", "\n", "\r\n", "\r"});
    return {csv, reading};
}

TEST(ParallelRowsTest, RandomMeasurementsInSmallChunks)
{
    std::mt19937 random(11);
    for (int input = 0; input < 300; ++input)
        expectSameAsOneThread(randomMeasurement(random).first, {1, 2, 5, 16, 64, 1000});
}

TEST(ParallelRowsTest, RandomMeasurementsOfEveryStyleInSmallChunks)
{
    const Style styles[] = {
        {';', false, false, false}, {'\t', false, false, true}, {';', true, false, true},
        {',', false, true, false},  {'\t', true, true, true},   {',', false, false, true},
    };
    std::mt19937 random(12);
    for (const Style& style : styles) {
        for (int input = 0; input < 60; ++input) {
            const auto [csv, reading] = randomMeasurement(random, style);
            expectSameAsOneThread(csv, {1, 3, 16, 200}, reading);
        }
    }
}

TEST(ParallelRowsTest, CompressedInputWholeCutShortAndCorrupt)
{
    std::string csv = "time;a;b\n";
    for (int row = 0; row < 300; ++row)
        csv += fmt::format("2024-05-01T12:00:{:02}.{}Z;{},5;{}\n", row % 60, row, row, row % 7 == 0 ? "" : "2,25");
    Reading reading = withDelimiter(std::nullopt, settingsOf(std::nullopt, {}, {}, true));
    reading.compressed = true;
    for (const std::string& compressed : {drevane_test::gzip(csv), drevane_test::zstd(csv)}) {
        std::string corrupt = compressed;
        corrupt[corrupt.size() / 2] ^= 0x55;
        for (const std::string& bytes : {compressed, compressed.substr(0, compressed.size() * 2 / 3), corrupt})
            expectSameAsOneThread(bytes, {1, 7, 100, 4096}, reading);
    }
    expectSameAsOneThread(drevane_test::gzip(""), {1, 64}, reading);
}

// A record that holds no record end in the most a chunk may hold is read on as one stream: the
// same error at the same line.
TEST(ParallelRowsTest, ARecordLongerThanAnyChunkIsReadOnUnsplit)
{
    const std::string separators(RecordChunks::maxUnsplitBytes + 10, ',');
    expectSameAsOneThread("t,a\n0,1\n\n1," + separators + "\n2,3\n", {4, 4096});
    expectSameAsOneThread("t,a\n0,1\n1,\"" + std::string(RecordChunks::maxUnsplitBytes, 'x') + "\n", {4096});
    expectSameAsOneThread("t," + separators + "\n0,1\n", {4096});
}

TEST(ParallelRowsTest, AFailedReadIsReportedWhereOneThreadReportsIt)
{
    const auto failingAfter = [](std::string text) {
        return [text, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable -> std::size_t {
            if (offset == text.size())
                throw std::system_error(EIO, std::generic_category());
            const std::size_t count = std::min(capacity, text.size() - offset);
            std::copy_n(text.data() + offset, count, buffer);
            offset += count;
            return count;
        };
    };
    const std::string csv = "t,a\n0,1\n1,2\n2,";
    CsvReader reader(failingAfter(csv));
    MeasurementCsv oneThread(reader, CsvSettings{});
    const std::string expected = transcript(oneThread, oneThread.quantities());
    ASSERT_NE(expected.find("cannot read the input"), std::string::npos);
    // A file's ranges fail where the look at a cut or their own reading meets the end.
    const ReadAtFunction failingAtTheEnd = [csv](char* buffer, std::size_t capacity, std::uint64_t offset) {
        if (offset >= csv.size())
            throw std::system_error(EIO, std::generic_category());
        const std::size_t count = std::min(capacity, csv.size() - static_cast<std::size_t>(offset));
        std::copy_n(csv.data() + offset, count, buffer);
        return count;
    };
    for (const std::size_t chunkBytes : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
        for (const bool file : {false, true}) {
            drevane_test::RowsInParallel rows(failingAfter(csv), CsvSettings{}, ',', 3, chunkBytes,
                                              file ? failingAtTheEnd : ReadAtFunction());
            EXPECT_EQ(transcript(rows, rows.quantities()), expected) << chunkBytes << (file ? " from a file" : "");
        }
    }
}

// Rows handed on come back to be filled again as their holder lets them go, from any thread, and
// stay whole while held, even after the chunks that made them are gone.
TEST(ParallelRowsTest, RowsHandedOnAreFilledAgainOnlyOnceLetGo)
{
    std::string csv = "t,a\n";
    for (int row = 0; row < 20'000; ++row)
        csv += fmt::format("{},{}\n", row, -row);
    std::vector<unsigned long long> read;
    std::vector<ChunkRows> held;
    {
        CsvChunks chunks(drevane_test::readingInPieces(csv, 4096), CsvSettings{}, ',', 128);
        tbb::task_arena arena(4);
        TaskHandOff::handOn();
        arena.execute([&] {
            tbb::parallel_pipeline(
                8, chunks.stages() &
                       tbb::make_filter<ChunkRows, void>(tbb::filter_mode::serial_in_order, [&](ChunkRows rows) {
                           const TaskScope stage;
                           if (!rows.cells)
                               return;
                           for (std::size_t row = 0; row < rows.cells->size(); ++row)
                               read.push_back(rows.cells->ticks(row));
                           if (held.size() < 4)
                               held.push_back(std::move(rows));
                       }));
        });
        TaskHandOff::takeUp();
        chunks.rethrowError();
    }
    ASSERT_EQ(read.size(), 20'000U);
    const unsigned long long second = read[1];
    ASSERT_GT(second, 0U);
    for (std::size_t row = 0; row < read.size(); ++row)
        ASSERT_EQ(read[row], row * second) << row;
    std::size_t row = 0;
    for (const ChunkRows& rows : held) {
        for (std::size_t index = 0; index < rows.cells->size(); ++index, ++row) {
            EXPECT_EQ(rows.cells->ticks(index), row * second);
            EXPECT_EQ(*rows.cells->values(index), -static_cast<double>(row));
        }
    }
}

// The taker stops: the rows end at once, and a reading that waits for input is woken.
TEST(ParallelRowsTest, EndsWhenTheTakerStopsOrGoes)
{
    std::string csv = "t,a\n";
    for (int row = 0; row < 100'000; ++row)
        csv += fmt::format("{},{}\n", row, row);
    drevane_test::RowsInParallel stopped(drevane_test::readingInPieces(csv, 4096), CsvSettings{}, ',', 4, 256);
    MeasurementRow row;
    std::size_t rows = 0;
    while (rows < 1000 && stopped.readRow(row))
        ++rows;
    stopped.rows().stop();
    while (stopped.readRow(row))
        ++rows;
    EXPECT_LT(rows, 100'000U);

    auto leaving = std::make_unique<drevane_test::RowsInParallel>(drevane_test::readingInPieces(csv, 4096),
                                                                  CsvSettings{}, ',', 4, 256);
    ASSERT_TRUE(leaving->readRow(row));
    leaving.reset();
}

} // namespace
