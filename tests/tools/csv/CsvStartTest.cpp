#include "csv/CsvStart.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel::drevane::decimate;

namespace {

struct StartCase {
    std::string input;
    char delimiter;
    std::size_t header;
};

// Each input is looked at whole and then at every shorter start, as it may arrive: a start told
// early must be the start told at the end.
void expectStart(const StartCase& c, const CsvDialect& dialect)
{
    SCOPED_TRACE(testing::Message() << '"' << c.input << '"');
    const std::optional<CsvStart> whole = findCsvStart(c.input, true, dialect);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->delimiter, c.delimiter);
    EXPECT_EQ(whole->header, c.header);
    for (std::size_t size = 0; size < c.input.size(); ++size) {
        if (const std::optional<CsvStart> early =
                findCsvStart(std::string_view(c.input).substr(0, size), false, dialect)) {
            EXPECT_EQ(early->delimiter, c.delimiter) << "from " << size << " bytes";
            EXPECT_EQ(early->header, c.header) << "from " << size << " bytes";
            EXPECT_EQ(early->byteOrderMarkBytes, whole->byteOrderMarkBytes) << "from " << size << " bytes";
        }
    }
}

TEST(CsvStartTest, TheHeaderLineTellsTheDelimiter)
{
    for (const StartCase& c : {
             StartCase{"time,a,b\n", ',', 0},
             StartCase{"time;a;b\n", ';', 0},
             StartCase{"time\ta\tb\n", '\t', 0},
             StartCase{"time\n1\n", ',', 0},
             StartCase{"", ',', 0},
             // A comma wins over the others, wherever it is; a semicolon over a tab.
             StartCase{"time;a;b,c\n", ',', 0},
             StartCase{"time\ta;b\n", ';', 0},
             // Runs of spaces and tabs, when nothing else separates, and only between fields.
             StartCase{"  time   value  x\n", CsvDialect::spaceRuns, 0},
             StartCase{"Index Name\tvalue\n", '\t', 0},
             StartCase{"time \n1\n", ',', 0},
             StartCase{"\"a b\"\n", ',', 0},
             // Inside quotes nothing counts, and doubled quotes stay inside.
             StartCase{"\"time,s\";a\n", ';', 0},
             StartCase{"\"a \"\",\"\" b\"\tc\n", '\t', 0},
             StartCase{"\"time;\"\"\t\"\n", ',', 0},
             // A quoted line end does not end the header line.
             StartCase{"\"time\nof day\";a\n1;2\n", ';', 0},
             StartCase{"\"time\r\n\",a;b\n", ',', 0},
             // A quote inside an unquoted field is text, and opens nothing.
             StartCase{"a\"b;c\n\"d,e\n", ';', 0},
             // A delimiter that cuts through a quoted field gives way to one that does not.
             StartCase{"t;\"a,x\";b\n", ';', 0},
             // A byte-order mark, blank lines and '#' comments come before the header.
             StartCase{"\xEF\xBB\xBFt;a\n", ';', 3},
             StartCase{"\r\n\n\r\nt;a\n", ';', 5},
             StartCase{"# station 7, \"north\n#\n\nt;a\n", ';', 23},
             StartCase{"t;a\n# later, not before the header\n", ';', 0},
         })
        expectStart(c, CsvDialect(std::nullopt));
}

TEST(CsvStartTest, LinesSkippedAndCommentsComeBeforeTheHeader)
{
    CsvDialect skipping(std::nullopt);
    skipping.skipLines = 2;
    // Whatever the skipped lines hold: quotes, commas, a CRLF; then blank lines as usual.
    expectStart({"a \"quote, b\r\nc,d\n\nt;a\n", ';', 18}, skipping);
    expectStart({"one\r\n", ',', 5}, skipping);

    CsvDialect semicolonComments(std::nullopt);
    semicolonComments.comment = ';';
    // The comment character given replaces '#'.
    expectStart({";; unit: V, s\n#t\ta\n", '\t', 14}, semicolonComments);

    CsvDialect given(';');
    // A delimiter given is told as soon as the header line starts.
    expectStart({"# a,b\nt,a\n", ';', 6}, given);
    EXPECT_EQ(findCsvStart("# a,b\nt", false, given)->header, 6U);
}

TEST(CsvStartTest, WaitsWhileTheBytesMayStillChangeIt)
{
    const CsvDialect told(std::nullopt);
    for (const char* start : {"\xEF\xBB", "t;a", "t,a", "\"t,a\n", "#,\n", "\n\n"})
        EXPECT_FALSE(findCsvStart(start, false, told).has_value()) << start;
    // The whole search window decides.
    EXPECT_EQ(findCsvStart(std::string(CsvStart::searchBytes, 'x'), false, told)->delimiter, ',');
}

} // namespace
