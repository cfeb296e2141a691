#include "input/ParallelRows.h"
#include "support/ReadingInPieces.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate;

namespace {

// Everything a reading gives the pipeline: the quantities, each row, and the error that ends it.
std::string transcript(MeasurementRows& rows, const std::vector<Quantity>& quantities)
{
    std::string text;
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

std::string readInOneThread(const std::string& csv)
{
    CsvReader reader(drevane_test::readingInPieces(csv, 5));
    try {
        MeasurementCsv rows(reader, TimeUnit::Seconds);
        return transcript(rows, rows.quantities());
    } catch (const InputError& error) {
        return headerError(error);
    }
}

std::string readInParallel(const std::string& csv, unsigned threads, std::size_t chunkBytes, std::size_t piece)
{
    try {
        ParallelRows rows(drevane_test::readingInPieces(csv, piece), TimeUnit::Seconds, threads, chunkBytes);
        rows.start();
        return transcript(rows, rows.quantities());
    } catch (const InputError& error) {
        return headerError(error);
    }
}

// Every input read by several threads in chunks of every size up to past the input, as it
// arrives whole or in short pieces, must give what one thread gives.
void expectSameAsOneThread(const std::string& csv, const std::vector<std::size_t>& chunkSizes)
{
    const std::string expected = readInOneThread(csv);
    for (const std::size_t chunkBytes : chunkSizes) {
        for (const unsigned threads : {2U, 3U, 8U}) {
            for (const std::size_t piece : {std::size_t{3}, csv.size() + 1}) {
                ASSERT_EQ(readInParallel(csv, threads, chunkBytes, piece), expected)
                    << "chunks of " << chunkBytes << " bytes, " << threads << " threads, pieces of " << piece
                    << " bytes, input:\n"
                    << csv;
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
};

// Each case puts what a chunk edge could break somewhere an edge falls for one of the sizes.
const Case cases[] = {
    {"Plain", "t,a,b\n0,1,2\n0.5,3,4\n1.5,5,6\n"},
    {"QuotedFieldsWithSeparatorsQuotesAndLineEnds",
     "t,\"a,\"\"x\"\"\",\"b\nc\"\n\"0\",\"1\",2\n0.5,\"3\",\"4\"\n\"1\",\"5\",\"6\"\n"},
    {"LineEndInAQuotedNameBeforeManyRows", "t,\"a\r\nb\"\n1,2\n2,3\n3,4\n4,5\n5,6\n"},
    {"CrLfLoneCrAndBlankLines", "\r\nt,a\r\n\r\n0,1\r\r1,2\n\n\n2,3\r\n"},
    {"ByteOrderMark", "\xEF\xBB\xBFt,a\n0,1\n1,2\n"},
    {"ByteOrderMarkBytesLaterAreAValue", "t,a\n0,1\n\xEF\xBB\xBF"
                                         "1,2\n"},
    {"EmptyCellsAndNoFinalLineEnd", "t,a,b\n0,,1\n1,2,\n2,,"},
    {"BadValueAfterRows", "t,a\n0,1\n1,2\n2,3\n3,x\n4,5\n"},
    {"WrongCellCount", "t,a\n0,1\n1,2,3\n2,3\n"},
    {"UnclosedQuote", "t,a\n0,1\n1,\"2\n2,3\n"},
    {"ByteAfterClosingQuote", "t,a\n0,1\n1,\"2\"x,3\n4,\"5\"\n"},
    {"QuoteInsideAnUnquotedField", "t,a\n0,1\"\n1,\"2\"\n"},
    {"ErrorInTheHeader", "t,a,a\n0,1,2\n"},
    {"HeaderOnly", "t,a\n"},
    {"Empty", ""},
    {"BlankLinesOnly", "\n\r\n\n"},
};

class SameAsOneThread : public testing::TestWithParam<Case> {};

TEST_P(SameAsOneThread, InChunksOfEverySize)
{
    expectSameAsOneThread(GetParam().csv, everyChunkSizeUpTo(GetParam().csv.size() + 1));
}

INSTANTIATE_TEST_SUITE_P(ParallelRowsTest, SameAsOneThread, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// Random records of quoted and unquoted cells, line ends of every kind, blank lines, empty
// cells and now and then a cell or a record that is wrong.
std::string randomMeasurement(std::mt19937& random)
{
    const auto pick = [&random](std::initializer_list<const char*> choices) {
        return *(choices.begin() + std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random));
    };
    const int columns = std::uniform_int_distribution(1, 4)(random);
    std::string csv = pick({"", "", "\xEF\xBB\xBF", "\n"});
    csv += "t";
    for (int column = 0; column < columns; ++column)
        csv += "," + fmt::format(fmt::runtime(pick({"a{}", "\"b,{}\"", "\"c\n{}\"", "\"d\"\"{}\""})), column);
    const int rows = std::uniform_int_distribution(0, 30)(random);
    for (int row = 0; row < rows; ++row) {
        csv += pick({"\n", "\n", "\r\n", "\r", "\n\n", "\r\n\r\n"});
        csv += fmt::format(fmt::runtime(pick({"{}", "{}", "\"{}\""})), row);
        const int cells = std::uniform_int_distribution(0, 60)(random) == 0 ? columns + 1 : columns;
        for (int cell = 0; cell < cells; ++cell)
            csv += std::string(",") +
                   pick({"1.5", "-2", "",  "\"3\"", "\"\"", "1e3", "0.125", "nan", "4",        "\"5\"", "6",
                         "7",   "8",  "9", "10",    "11",   "12",  "13",    "x",   "\"1\n2\"", "\"1\"2"});
    }
    csv += pick({"", "\n", "\r\n", "\r"});
    return csv;
}

TEST(ParallelRowsTest, RandomMeasurementsInSmallChunks)
{
    std::mt19937 random(11);
    for (int input = 0; input < 300; ++input)
        expectSameAsOneThread(randomMeasurement(random), {1, 2, 5, 16, 64, 1000});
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
    MeasurementCsv oneThread(reader, TimeUnit::Seconds);
    const std::string expected = transcript(oneThread, oneThread.quantities());
    ASSERT_NE(expected.find("cannot read the input"), std::string::npos);
    for (const std::size_t chunkBytes : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
        ParallelRows rows(failingAfter(csv), TimeUnit::Seconds, 3, chunkBytes);
        rows.start();
        EXPECT_EQ(transcript(rows, rows.quantities()), expected) << chunkBytes;
    }
}

TEST(ParallelRowsTest, EndsWhenTheBetweenBatchesCallSaysSoAndWhenTheTakerGoes)
{
    std::string csv = "t,a\n";
    for (int row = 0; row < 100'000; ++row)
        csv += fmt::format("{},{}\n", row, row);
    ParallelRows stopped(drevane_test::readingInPieces(csv, 4096), TimeUnit::Seconds, 4, 256);
    int batches = 0;
    stopped.setBetweenBatches([&batches] { return ++batches < 3; });
    stopped.start();
    MeasurementRow row;
    std::size_t rows = 0;
    while (stopped.readRow(row))
        ++rows;
    EXPECT_EQ(batches, 3);
    EXPECT_GT(rows, 0U);
    EXPECT_LT(rows, 100'000U);

    auto leaving = std::make_unique<ParallelRows>(drevane_test::readingInPieces(csv, 4096), TimeUnit::Seconds, 4, 256);
    leaving->start();
    ASSERT_TRUE(leaving->readRow(row));
    leaving.reset();
}

} // namespace
