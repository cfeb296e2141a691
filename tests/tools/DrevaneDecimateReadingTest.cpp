// drevane-decimate on recordings as they come: text columns, missing-value markers, files
// without a header line, ragged rows and names in an older code page. Each form is a small file
// with the output, messages and exit status it gets, however many threads read it.
#include "ProgramRun.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace drevane_test;

struct ReadingCase {
    const char* name;
    const char* arguments;
    std::string input;
    std::string output;
    // The input is called input.csv.
    std::string messages = {};
    int status = 0;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }
};

class ReadsARecording : public DrevaneDecimateTest, public testing::WithParamInterface<ReadingCase> {};

TEST_P(ReadsARecording, AsItComes)
{
    writeFile("input.csv", GetParam().input);
    for (const char* reading : threadedReadings) {
        SCOPED_TRACE(reading);
        const Result result = run(fmt::format("-f csv {} {} input.csv", reading, GetParam().arguments));
        EXPECT_EQ(result.status, GetParam().status);
        EXPECT_EQ(result.out, GetParam().output);
        EXPECT_EQ(result.err, GetParam().messages);
    }
}

constexpr char textNote[] = "drevane-decimate: note: left out the columns that hold text: \"place\", \"remark\" "
                            "(--columns or --exclude chooses)\n";
constexpr char newestFirstWarning[] =
    "drevane-decimate: warning: 4 of 5 rows out of time order, the first at input.csv:3: the file looks newest-first "
    "or interleaved; --sort sorts the rows by time, --group-by COLUMN decimates interleaved series apart\n";
const std::string newestFirst = "t,a\n3,4\n2.5,3\n1,2\n1,1\n0.5,0\n";
// Two stations' rows interleaved, and a name that needs quotes.
const std::string twoStations = "t,station,a\n0,Bern,1\n0,\"Sion, VS\",10\n0.5,Bern,2\n0.5,\"Sion, VS\",20\n"
                                "1.5,Bern,3\n1.2,\"Sion, VS\",30\n";
constexpr char latin1Note[] =
    "drevane-decimate: note: the header is not UTF-8: its names are read as Latin-1 (Windows-1252)\n";

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, ReadsARecording,
    testing::Values(
        // Text columns: left out by themselves, named in a note; a missing cell or a number
        // among text, and text among numbers, are not the column's kind.
        ReadingCase{"TextColumnsLeftOut", "--close-last",
                    "t,place,a,remark,b\n0,Bern,1,,4\n0.5,Zug,2,NA,5\n1.5,Bern,3,late,6\n",
                    "time,a,b\n0,,\n1,1.5,4.5\n2,3,6\n", textNote},
        ReadingCase{"TextColumnWithANumberIsRead", "", "t,status\n0,ok\n1,2\n2,3\n", "time,status\n",
                    "input.csv:2:2: error: value \"ok\" of \"status\" is not a number: leave the column out or give "
                    "the text to --na\n",
                    2},
        ReadingCase{"TextColumnExcludedByName", "--close-last --exclude place,remark",
                    "t,place,a,remark\n0,Bern,1,x\n1,Zug,2,y\n", "time,a\n0,\n1,1\n2,2\n"},
        ReadingCase{"NumberColumnExcluded", "--close-last --exclude b", "t,a,b\n0,1,2\n", "time,a\n0,\n1,1\n"},
        ReadingCase{"ExcludedColumnNotThere", "--exclude x", "t,a\n0,1\n", "",
                    "input.csv:1: error: --exclude: no column \"x\" in the header, whose columns are \"t\", \"a\"\n",
                    2},
        ReadingCase{"TimeColumnExcluded", "--exclude t", "t,a\n0,1\n", "",
                    "input.csv:1:1: error: --exclude: \"t\" is the time column\n", 2},
        // Missing values: the usual markers, and sentinels given, compared as numbers.
        ReadingCase{"MissingValueMarkers", "--close-last --policy min,max",
                    "t,a,b\n0,NA,1\n0.2,N/A,null\n0.4,-,NULL\n0.6,NaN,\n0.8, n/a ,2\n",
                    "time,a.min,a.max,b.min,b.max\n0,,,,\n1,,,1,2\n"},
        ReadingCase{"SentinelsAsNumbersAndText", "--close-last --policy min,max --na -999,-1.00e+00,err",
                    "t,a,b\n0,-999.0,-1\n0.2,3,-1e0\n0.4,err,7\n0.6,-998,-1.5\n",
                    "time,a.min,a.max,b.min,b.max\n0,,,,\n1,-998,3,-1.5,7\n"},
        // No header line: the columns are named by their positions.
        ReadingCase{"NoHeader", "--close-last --no-header", "0,1,2\n1.5,3,4\n", "time,2,3\n0,,\n1,1,2\n2,3,4\n"},
        ReadingCase{"NoHeaderTimeInTheSecondColumn", "--close-last --no-header --time-column 2 --columns 3",
                    "1,0,2\n3,1.5,4\n", "time,3\n0,\n1,2\n2,4\n"},
        ReadingCase{"NoHeaderTimeColumnByName", "--no-header --time-column t", "0,1\n", "",
                    "input.csv:1: error: --time-column \"t\": without a header line the columns have no names; "
                    "give its position from 1\n",
                    2},
        ReadingCase{"HeaderOfNumbersOnly", "", "0,1.5,2\n1,2.5,3\n", "",
                    "input.csv:1: error: the header line holds numbers only (\"0\", \"1.5\", \"2\"): for a file "
                    "without a header line, give --no-header\n",
                    2},
        ReadingCase{"HeaderOfADateAndNumbers", "", "2024-05-01 00:00:00,1.5\n", "",
                    "input.csv:1: error: the header line holds numbers only (\"2024-05-01 00:00:00\", \"1.5\"): for "
                    "a file without a header line, give --no-header\n",
                    2},
        // Ragged rows: cells past those read may be missing or more.
        ReadingCase{"RaggedRowsAroundTheColumnsRead", "--close-last --columns b", "t,a,b,c\n0,1,2\n1,2,3,4,5\n",
                    "time,b\n0,\n1,2\n2,3\n"},
        ReadingCase{"RowWithoutAColumnRead", "--columns b", "t,a,b,c\n0,1,2,3\n1,2\n", "time,b\n0,\n",
                    "input.csv:3:3: error: 2 cells where column 3 is read (the header has 4 columns)\n", 2},
        ReadingCase{"RowWithFewerCells", "", "t,a,b\n1,2,3\n2,4\n", "time,a,b\n1,,\n",
                    "input.csv:3:3: error: 2 cells where the header has 3 columns\n", 2},
        // Names in Windows-1252, written as UTF-8: é, €, and a byte the code page leaves undefined.
        ReadingCase{"Latin1Names", "--close-last", "t,Temp\xe9rature,\x80,x\x81\r\n0,1,2,3\r\n",
                    "time,Temp\xc3\xa9rature,\xe2\x82\xac,x\xc2\x81\n0,,,\n1,1,2,3\n", latin1Note},
        ReadingCase{"Latin1TextColumnLeftOut", "--close-last", "t,place,a,remark\n0,Z\xfcrich,1,\xe9t\xe9\n",
                    "time,a\n0,\n1,1\n", textNote},
        // Order: a file written newest first is refused after its output, unless sorted (stably:
        // the rows at 1 s keep their order).
        ReadingCase{"NewestFirst", "", newestFirst, "time,a\n3,\n", newestFirstWarning, 2},
        ReadingCase{"NewestFirstSorted", "--sort --close-last --policy last", newestFirst,
                    "time,a\n0,\n1,0\n2,1\n3,3\n4,4\n"},
        ReadingCase{"SortedUpToAnError", "--sort", "t,a\n2.5,1\n0.5,2\n0.7,x\n", "time,a\n0,\n1,2\n2,2\n",
                    "input.csv:4:2: error: value \"x\" of \"a\" is not a number: leave the column out or give the "
                    "text to --na\n",
                    2},
        // Several series in one file: one decimation each, the key first.
        ReadingCase{"TwoInterleavedSeries", "--group-by station --close-last", twoStations,
                    "station,time,a\nBern,0,\n\"Sion, VS\",0,\nBern,1,1.5\n\"Sion, VS\",1,15\nBern,2,3\n"
                    "\"Sion, VS\",2,30\n"},
        ReadingCase{"SeriesOneAfterTheOther", "--group-by station --policy max",
                    "t,station,a\n0,A,1\n1,A,2\n2,A,3\n0,B\xe9,4\n1,B\xe9,5\n2,B\xe9,6\n",
                    "station,time,a\nA,0,\nA,1,1\nB\xc3\xa9,0,\nB\xc3\xa9,1,4\n"},
        ReadingCase{"SeriesNewestFirstSorted", "--group-by station --sort --close-last",
                    "t,station,a\n1.5,Bern,3\n1.2,Sion,30\n0.5,Bern,2\n0.5,Sion,20\n0,Bern,1\n0,Sion,10\n",
                    "station,time,a\nBern,0,\nSion,0,\nSion,1,15\nBern,1,1.5\nBern,2,3\nSion,2,30\n"},
        ReadingCase{"SeriesKeyMissing", "--group-by station", "t,a,station\n0,1,A\n1,2\n", "station,time,a\nA,0,\n",
                    "input.csv:3:3: error: 2 cells where the header has 3 columns\n", 2},
        ReadingCase{"SeriesKeyIsTheTime", "--group-by t", "t,a\n0,1\n", "",
                    "input.csv:1:1: error: --group-by: \"t\" is the time column\n", 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

#if defined(__has_feature)
constexpr bool underThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool underThreadSanitizer = false;
#endif

// Two stations' rows, interleaved, at 10 rows a second.
std::string interleavedStations(unsigned rows)
{
    std::string text = "t,station,a\n";
    for (unsigned row = 0; row < rows; ++row)
        text += fmt::format("{}.{},{},{}\n", row / 20, row / 2 % 10, row % 2 == 0 ? "Bern" : "Sion", row % 7);
    return text;
}

// Each series' pipeline holds its current period's rows and passes its output (here 6 MB of it)
// on at once.
TEST_F(DrevaneDecimateTest, GroupsHoldNoMoreForMoreRows)
{
    if (underThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer's own memory grows with all that the program has allocated";
    // AddressSanitizer holds freed memory back for a while; that is not the program's doing.
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", fmt::format("{}:quarantine_size_mb=0", sanitizerOptions ? sanitizerOptions : "").c_str(),
             1);
    const std::vector<std::string> arguments{"-f",    "csv", "--group-by", "station", "--period",
                                             "100ms", "-o",  "/dev/null",  "-"};
    const long small = peakKilobytesOf(arguments, interleavedStations(2000));
    const long large = peakKilobytesOf(arguments, interleavedStations(400000));
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large - small, 4 * 1024);
}

// Standard input may be a file that an earlier reader has read part of: the program reads on
// from there, however many threads read it.
TEST_F(DrevaneDecimateTest, ReadsOnFromWhereStandardInputBegins)
{
    std::string csv = "t,a,note\n";
    for (int row = 0; row < 3000; ++row)
        csv += fmt::format("{}.5,{},{}\n", row / 10, row % 17, row % 400 == 7 ? "\"two\nlines\"" : "x");
    const std::string before = "written by another reader\n";
    writeFile("input.csv", csv);
    writeFile("after-another.csv", before + csv);
    for (const char* reading : threadedReadings) {
        const Result whole = run(fmt::format("-f csv --period 10s {} input.csv", reading));
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string command =
            fmt::format("cd '{}' && {{ dd bs={} count=1 of=/dev/null status=none; '{}' -f csv --period 10s {} -; }} "
                        "<after-another.csv >stdout 2>stderr",
                        scratchPath(""), before.size(), DREVANE_DECIMATE_PROGRAM, reading);
        ASSERT_EQ(std::system(command.c_str()), 0) << readScratchFile("stderr");
        EXPECT_EQ(readScratchFile("stdout"), whole.out) << reading;
    }
}

struct RefusedCase {
    const char* arguments;
    const char* message;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << '"' << c.arguments << '"'; }
};

class RefusesReadingOptions : public DrevaneDecimateTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusesReadingOptions, BeforeReadingAnything)
{
    const Result result = run(fmt::format("{} -", GetParam().arguments), "t,a\n0,1\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::StartsWith(std::string(GetParam().message) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, RefusesReadingOptions,
    testing::Values(RefusedCase{"-f csv --columns a --exclude b",
                                "--exclude: goes without --columns, which names every column read"},
                    RefusedCase{"-f csv --exclude a,a", "--exclude: \"a\" is given twice"},
                    RefusedCase{"-f csv --na ,", "--na: \",\" has an empty name"},
                    RefusedCase{"--group-by a", "--group-by: writes csv: give -f csv"},
                    RefusedCase{"-f csv --group-by a --plot run.png",
                                "--group-by: draws no picture: leave out --plot"}));

} // namespace
