/*
 * Feeds short texts held in memory to a CsvReader and checks the records, delimiter, line numbers
 * and errors that come back. A source function, from readingInPieces or written in the test, hands
 * the reader a limited number of bytes a call, so a small piece size puts a read boundary inside a
 * field, a quote or a line end. The table-driven tests drain the reader through readAll and
 * compare the result with literal records. The others call readRecord step by step where the state
 * between two records matters, or arm stopAtShortRead before the first record is read.
 */
#include "csv/CsvReader.h"
#include "support/ReadingInPieces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

using namespace quorvel::drevane::decimate;
using drevane_test::readingInPieces;
using testing::ElementsAre;
using testing::HasSubstr;
using namespace std::string_literals;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Drains the reader until readRecord returns false, which it does at the end of the input and also
// after a stop. An InputError passes through to the caller, and the records gathered until then
// are lost with it.
Records readAll(CsvReader& reader)
{
    Records records;
    while (reader.readRecord()) {
        records.emplace_back();
        // Each field is copied into a string of its own, so the result does not depend on what the
        // reader does with its buffer at the next record.
        for (std::size_t i = 0; i < reader.fieldCount(); ++i)
            records.back().emplace_back(reader.field(i));
    }
    return records;
}

// One input and the records it must give. The name becomes part of the test's name, so it has to
// be unique in its table and made of letters, digits and underscores.
struct RecordsCase {
    const char* name;
    std::string input;
    Records records;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const RecordsCase& c, std::ostream* out) { *out << c.name; }
};

// Every case is read whole, one byte at a time and in pieces of three, so that a byte-order
// mark, a CRLF or a doubled quote split across reads is read like any other.
class ReadsRecords : public testing::TestWithParam<std::tuple<RecordsCase, std::size_t>> {};

TEST_P(ReadsRecords, WhateverTheReadSizes)
{
    const auto& [recordsCase, chunk] = GetParam();
    CsvReader reader(readingInPieces(recordsCase.input, chunk));
    EXPECT_EQ(readAll(reader), recordsCase.records);
    // Bytes that yield no record count too: ByteOrderMarkAlone gives no records and still has 3
    // bytes read.
    EXPECT_EQ(reader.bytesRead(), recordsCase.input.size());
}

// The largest piece, 1 << 20 bytes, exceeds each input here, so that run gets its text in one
// read. Note the difference between a blank line, which is skipped, and a line holding only "",
// which is a record of one empty field. ",," is a record of three empty fields.
INSTANTIATE_TEST_SUITE_P(
    CsvReaderTest, ReadsRecords,
    testing::Combine(
        testing::Values(
            RecordsCase{"Plain", "t,a\n1,2\n", {{"t", "a"}, {"1", "2"}}},
            RecordsCase{"NoFinalLineEnd", "t,a\n1,2", {{"t", "a"}, {"1", "2"}}},
            RecordsCase{"CrLf", "t,a\r\n1,2\r\n", {{"t", "a"}, {"1", "2"}}},
            RecordsCase{"LoneCr", "t\r1\r", {{"t"}, {"1"}}},
            RecordsCase{"ByteOrderMark", "\xEF\xBB\xBFt,a\n", {{"t", "a"}}},
            RecordsCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}},
            RecordsCase{"ByteOrderMarkLaterIsData", "t\n\xEF\xBB\xBF\n", {{"t"}, {"\xEF\xBB\xBF"}}},
            RecordsCase{"PartOfAByteOrderMarkIsData", "\xEF\xBBt\n", {{"\xEF\xBBt"}}},
            RecordsCase{"Quoted", "\"a,b\",\"c\"\"d\"\n", {{"a,b", "c\"d"}}},
            RecordsCase{"QuotedLineEnds", "\"x\r\ny\",2\n", {{"x\r\ny", "2"}}},
            RecordsCase{"QuotedEmpty", "\"\"\n", {{""}}}, RecordsCase{"EmptyFields", ",,\n", {{"", "", ""}}},
            RecordsCase{"QuoteInsideUnquotedIsData", "a\"b\n", {{"a\"b"}}},
            RecordsCase{"BlankLinesSkipped", "\n\na\n\r\n\nb\n\n", {{"a"}, {"b"}}}, RecordsCase{"Empty", "", {}},
            RecordsCase{"LongFields",
                        "time_of_day,quantity\n12345678.125,-19.80658401\n",
                        {{"time_of_day", "quantity"}, {"12345678.125", "-19.80658401"}}},
            RecordsCase{
                "LongFieldsWithBytesThatMayMatter",
                "0123456789 #!\xC3\xA9\xC3\xA9,\"a quoted, long field\",x\"y\r\n"
                "0123456789\r9876543210\n",
                {{"0123456789 #!\xC3\xA9\xC3\xA9", "a quoted, long field", "x\"y"}, {"0123456789"}, {"9876543210"}}}),
        testing::Values(std::size_t{1}, std::size_t{3}, std::size_t{1} << 20)),
    [](const auto& testInfo) {
        // The piece size is appended because each case runs once per size and test names must
        // differ: Plain_1, Plain_3, Plain_1048576.
        return std::string(std::get<0>(testInfo.param).name) + "_" + std::to_string(std::get<1>(testInfo.param));
    });

// As RecordsCase, with the dialect handed to the reader and the delimiter it must report. A given
// std::nullopt leaves the reader to tell the delimiter from the header; a character settles it
// beforehand.
struct DelimiterCase {
    const char* name;
    CsvDialect given;
    std::string input;
    char delimiter;
    Records records;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const DelimiterCase& c, std::ostream* out) { *out << c.name; }
};

class SplitsAtTheDelimiter : public testing::TestWithParam<std::tuple<DelimiterCase, std::size_t>> {};

// Told from the header or given, the delimiter splits every record, and only it does.
TEST_P(SplitsAtTheDelimiter, ToldOrGiven)
{
    const auto& [delimiterCase, chunk] = GetParam();
    CsvReader reader(readingInPieces(delimiterCase.input, chunk), delimiterCase.given);
    EXPECT_EQ(readAll(reader), delimiterCase.records);
    EXPECT_EQ(reader.delimiter(), delimiterCase.delimiter);
}

// When the delimiter is told, a comma outside quotes wins over a semicolon, even a later one:
// "t;x,a" splits into "t;x" and "a". A header with no delimiter at all falls back to the comma, so
// "1;2" below it stays one field. With runs of spaces, blanks at either end of a line make no
// empty fields and a line of blanks alone is no record; an empty field has to be written as "".
INSTANTIATE_TEST_SUITE_P(
    CsvReaderTest, SplitsAtTheDelimiter,
    testing::Combine(
        testing::Values(
            DelimiterCase{"SemicolonsTold", std::nullopt, "t;a\n1;2,5\n", ';', {{"t", "a"}, {"1", "2,5"}}},
            DelimiterCase{"CommaBeforeSemicolon", std::nullopt, "t;x,a\n1;2,3\n", ',', {{"t;x", "a"}, {"1;2", "3"}}},
            DelimiterCase{"QuotedCommaLeftOut", std::nullopt, "\"t,x\";a\n1;2\n", ';', {{"t,x", "a"}, {"1", "2"}}},
            DelimiterCase{"TabsTold",
                          std::nullopt,
                          "time\tvalue\n12345678.5\t\"a\tb\"\n",
                          '\t',
                          {{"time", "value"}, {"12345678.5", "a\tb"}}},
            DelimiterCase{"ToldAfterAByteOrderMarkAndBlankLines",
                          std::nullopt,
                          "\xEF\xBB\xBF\r\n\r\nt;a\r\n1;2\r\n",
                          ';',
                          {{"t", "a"}, {"1", "2"}}},
            DelimiterCase{"OneColumn", std::nullopt, "t\n1;2\n", ',', {{"t"}, {"1;2"}}},
            DelimiterCase{"SpacesTold",
                          std::nullopt,
                          "  time   value \n\t12.5  \"a b\"\t\t-3  \n \t \n1 2\n",
                          CsvDialect::spaceRuns,
                          {{"time", "value"}, {"12.5", "a b", "-3"}, {"1", "2"}}},
            DelimiterCase{"SpacesGiven",
                          CsvDialect::spaceRuns,
                          "t,x a\r\n\"\" 1;2 \"#\"\r\n# not a comment after the header\r\n",
                          CsvDialect::spaceRuns,
                          {{"t,x", "a"}, {"", "1;2", "#"}, {"#", "not", "a", "comment", "after", "the", "header"}}},
            DelimiterCase{"SemicolonGiven", ';', "t,a;b\n", ';', {{"t,a", "b"}}},
            DelimiterCase{"TabGiven", '\t', "t;a\tb\n", '\t', {{"t;a", "b"}}},
            DelimiterCase{"LongSemicolonFields",
                          ';',
                          "0123456789;abcdefghij #,;\"q;q\"\n0123456789abcdef;\n",
                          ';',
                          {{"0123456789", "abcdefghij #,", "q;q"}, {"0123456789abcdef", ""}}}),
        testing::Values(std::size_t{1}, std::size_t{3}, std::size_t{1} << 20)),
    [](const auto& testInfo) {
        return std::string(std::get<0>(testInfo.param).name) + "_" + std::to_string(std::get<1>(testInfo.param));
    });

// Lines skipped and comment lines hold no record, whatever they hold, and still count as lines.
TEST(CsvReaderTest, SkipsLinesAndComments)
{
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        CsvDialect dialect(std::nullopt);
        dialect.skipLines = 2;
        dialect.comment = '%';
        CsvReader reader(readingInPieces("title, \"x\r\nunits;y\n%a,b\r\n\nt;a\n%\"\n1;2\n#3;4\n", piece), dialect);
        EXPECT_EQ(readAll(reader), (Records{{"t", "a"}, {"1", "2"}, {"#3", "4"}}));
        EXPECT_EQ(reader.delimiter(), ';');
        EXPECT_EQ(reader.line(), 9U);

        // Without a comment character, '#' starts one before the header only.
        CsvReader hashes(readingInPieces("# a,b\n#\nt;a\n#1;2\n", piece), std::nullopt);
        EXPECT_EQ(readAll(hashes), (Records{{"t", "a"}, {"#1", "2"}}));
        // The comma in the first comment has no say in telling the delimiter; the header "t;a"
        // does.
        EXPECT_EQ(hashes.delimiter(), ';');
    }
}

TEST(CsvReaderTest, PositionsNameThePhysicalLineWhereAFieldStarts)
{
    CsvReader reader(readingInPieces("t,a\r\n\"multi\nline\",z\n\nq,\"r\"\n", 2));
    ASSERT_TRUE(reader.readRecord());
    ASSERT_TRUE(reader.readRecord());
    EXPECT_EQ(reader.recordLine(), 2u);
    EXPECT_EQ(reader.fieldPosition(0).line, 2u);
    EXPECT_EQ(reader.fieldPosition(1).line, 3u);
    // The column is the field's number counted from 1, not a character offset: z is the second
    // field of its record.
    EXPECT_EQ(reader.fieldPosition(1).column, 2u);
    ASSERT_TRUE(reader.readRecord());
    EXPECT_EQ(reader.recordLine(), 5u);
    EXPECT_FALSE(reader.readRecord());
}

// An input and the error it must raise. The column is a field number counted from 1, and the
// message need only occur somewhere in the error's text.
struct MalformedCase {
    const char* name;
    std::string input;
    std::uint64_t line;
    std::size_t column;
    const char* message;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusesMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(RefusesMalformed, AtTheFieldAtFault)
{
    // Pieces of 5 bytes also split these inputs, so a fault must be placed correctly when its
    // field arrives over several reads.
    CsvReader reader(readingInPieces(GetParam().input, 5));
    try {
        readAll(reader);
        FAIL() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(error.position().line, GetParam().line);
        EXPECT_EQ(error.position().column, GetParam().column);
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CsvReaderTest, RefusesMalformed,
    testing::Values(MalformedCase{"QuoteNeverClosed", "t,a\n1,\"2\n3,4\n", 2, 2, "never closed"},
                    MalformedCase{"CharacterAfterClosingQuote", "t,a\n\"1\n\"x,2\n", 3, 1, "after the closing quote"},
                    MalformedCase{"NulInAQuotedField", "t,a\n1,\"x\n\0\"\n"s, 3, 2, "NUL byte"},
                    MalformedCase{"NulInAComment", "# made by\0\nt\n"s, 1, 1, "NUL byte"},
                    MalformedCase{"RecordTooLong", "t\n\"" + std::string(CsvReader::maxRecordBytes + 1, 'x'), 2, 1,
                                  "longer than"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CsvReaderTest, AFailedReadIsAnInputErrorWithItsCause)
{
    bool first = true;
    CsvReader reader([&first](char* buffer, std::size_t) -> std::size_t {
        if (!first)
            throw std::system_error(EIO, std::generic_category());
        first = false;
        // The requested size is ignored, so the reader's buffer must have room for at least these
        // 3 bytes. They hold one whole record and the start of another: the first readRecord
        // succeeds without a second read, while the next finds no line end after "1", asks again
        // and meets the exception.
        std::memcpy(buffer, "t\n1", 3);
        return 3;
    });
    ASSERT_TRUE(reader.readRecord());
    try {
        static_cast<void>(reader.readRecord());
        FAIL() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(error.position().line, 2u);
        EXPECT_THAT(error.what(), HasSubstr(std::generic_category().message(EIO)));
    }
}

struct NextReadCase {
    const char* name;
    std::string input;
    std::size_t piece;
    // After each record, and at the end.
    std::vector<bool> reads;
};

// Whether the next record needs a read, which on a stream being written may wait: the bytes at
// hand hold no line end.
TEST(CsvReaderTest, TellsWhetherTheNextRecordReads)
{
    // In the first case the first read brings "t\n1\n". After t the line "1\n" is at hand, so no
    // read is needed; after 1 nothing is left, and after 2 only a read can show that the input has
    // ended. In the second case the lone "2" at hand has no line end yet and counts as needing a
    // read. A carriage return at the very end of the bytes at hand is already a line end.
    const NextReadCase cases[] = {
        {"WholeLinesAtHand", "t\n1\n2\n", 4, {false, true, true, false}},
        {"APartOfALine", "t\n1\n22\n", 5, {false, true, true, false}},
        {"CarriageReturns", "t\r1\r2\r", 4, {false, true, true, false}},
    };
    for (const NextReadCase& nextRead : cases) {
        SCOPED_TRACE(nextRead.name);
        CsvReader reader(readingInPieces(nextRead.input, nextRead.piece));
        std::vector<bool> reads;
        while (reader.readRecord())
            reads.push_back(reader.nextRecordReads());
        // Once readRecord has returned false there is no next record to read for.
        reads.push_back(reader.nextRecordReads());
        EXPECT_EQ(reads, nextRead.reads);
    }
}

TEST(CsvReaderTest, StopsAfterAShortRead)
{
    // The first piece ends after "2, inside the quoted field. The reader must stop there instead
    // of fetching the other 4 bytes, which would complete the record.
    CsvReader reader(readingInPieces("t\n1\n\"2\n3\"\n", 6));
    reader.stopAtShortRead(1000);
    // The quoted record that the stop cut short is neither a record nor an error.
    EXPECT_THAT(readAll(reader), ElementsAre(ElementsAre("t"), ElementsAre("1")));
    EXPECT_TRUE(reader.stopped());
    // The stop is final: another call does not resume reading, although the source still has
    // bytes.
    EXPECT_FALSE(reader.readRecord());
}

TEST(CsvReaderTest, StopsOnceTheBytesAreRead)
{
    CsvDialect dialect;
    dialect.delimiter = ',';
    // The source would hand out all 12 bytes if asked. The first four records take 2 bytes each
    // and reach the limit of 8, so 4 and 5 never appear.
    CsvReader reader(readingInPieces("t\n1\n2\n3\n4\n5\n", 100), dialect, 4);
    reader.stopAtShortRead(8);
    EXPECT_THAT(readAll(reader), ElementsAre(ElementsAre("t"), ElementsAre("1"), ElementsAre("2"), ElementsAre("3")));
    EXPECT_TRUE(reader.stopped());
}

} // namespace
