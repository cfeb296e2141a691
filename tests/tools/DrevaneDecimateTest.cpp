// drevane-decimate as a user runs it: the real program in a scratch folder, its standard output,
// standard error and exit status.
#include "ProgramRun.h"
#include "support/Compressing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DREVANE_THREAD_SANITIZER 1
#endif
#endif

// ThreadSanitizer runs a thread of its own in the program, and keeps a shadow of every thread's
// memory.
#ifdef DREVANE_THREAD_SANITIZER
constexpr unsigned checkersThreads = 1;
#else
constexpr unsigned checkersThreads = 0;
#endif

using namespace drevane_test;
using namespace std::string_literals;
using testing::HasSubstr;
using testing::StartsWith;

// A source's address as 0xADDR1, 0xADDR2, ... in the order the addresses first appear.
std::string numberedAddresses(const std::string& line, std::vector<std::string>& seen)
{
    static const std::regex address("0x[0-9a-f]+");
    std::smatch found;
    if (!std::regex_search(line, found, address))
        return line;
    auto known = std::find(seen.begin(), seen.end(), found.str());
    if (known == seen.end())
        known = seen.insert(seen.end(), found.str());
    return std::string(found.prefix()) + "0xADDR" + std::to_string(known - seen.begin() + 1) +
           std::string(found.suffix());
}

// The logging sink's lines with what varies from run to run made fixed: the time of the line,
// the sources' addresses and the order of an item's quantity lines (a hash order).
std::string normalisedLog(const std::string& log)
{
    static const std::regex lineTime(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )");
    std::vector<std::string> addresses;
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(numberedAddresses(std::regex_replace(line, lineTime, "[TIME] "), addresses));
    for (auto block = lines.begin(); block != lines.end();) {
        const auto quantities =
            std::find_if(block, lines.end(), [](const std::string& l) { return l.find('\t') != std::string::npos; });
        const auto next = std::find_if(quantities, lines.end(),
                                       [](const std::string& l) { return l.find('\t') == std::string::npos; });
        std::sort(quantities, next);
        block = next;
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

constexpr char outOfOrderWarning[] =
    "drevane-decimate: warning: 1 row out of time order, the first at {}:7; passed on as they are\n";
constexpr char timeJumpWarning[] = "drevane-decimate: warning: 2 time jumps reported (1 back, 1 forward), the first "
                                   "at {}:7; each began a new period\n";

struct GoldenCase {
    const char* arguments;
    const char* golden;
    const char* warning = outOfOrderWarning;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const GoldenCase& c, std::ostream* out) { *out << '"' << c.golden << '"'; }
};

class MatchesGolden : public DrevaneDecimateTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(MatchesGolden, OnTheSmallRecording)
{
    const fs::path input = dataDir / "small.csv";
    const Result result = run(fmt::format("{} '{}'", GetParam().arguments, input.string()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, fmt::format(GetParam().warning, input.string()));
    const std::string golden = readFile(dataDir / GetParam().golden);
    if (fs::path(GetParam().golden).extension() == ".log")
        EXPECT_EQ(normalisedLog(result.out), golden);
    else
        EXPECT_EQ(result.out, golden);
}

INSTANTIATE_TEST_SUITE_P(DrevaneDecimateTest, MatchesGolden,
                         testing::Values(GoldenCase{"", "small.log"}, GoldenCase{"-f csv", "small.average.csv"},
                                         GoldenCase{"-f csv --policy min", "small.min.csv"},
                                         GoldenCase{"-f csv --policy max", "small.max.csv"},
                                         GoldenCase{"-f csv --policy median", "small.median.csv"},
                                         GoldenCase{"--format=csv --policy last", "small.last.csv"},
                                         GoldenCase{"-f csv --close-last", "small.close-last.csv"},
                                         GoldenCase{"--policy min,max,average", "small.envelope.log"},
                                         GoldenCase{"-f csv --policy min,max,average", "small.envelope.csv"},
                                         GoldenCase{"--policy max,min --time-jump 1s --close-last",
                                                    "small.time-jump.log", timeJumpWarning},
                                         GoldenCase{"-f csv --policy max,min --time-jump 1s --close-last",
                                                    "small.time-jump.csv", timeJumpWarning}));

// Ten minutes of a data logger at 1 Hz: ISO times on a clock two hours east of UTC, and a text
// status column left out.
TEST_F(DrevaneDecimateTest, DecimatesALoggersRecordingByTheMinute)
{
    const fs::path input = dataDir / "logger.csv";
    const std::string arguments =
        fmt::format("--columns voltage,temperature --period 1min --utc-offset +02:00 '{}'", input.string());
    const Result csv = run("-f csv " + arguments);
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(csv.out, readFile(dataDir / "logger.1min.csv"));

    const Result log = run(arguments);
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(normalisedLog(log.out), readFile(dataDir / "logger.1min.log"));
}

// A recording long enough that its compressed form takes many reads.
std::string longRecording()
{
    std::string text = "time,a\n";
    for (unsigned row = 0; row < 60000; ++row)
        text += fmt::format("{}.{:02},{}\n", row / 100, row % 100, row * 7919 % 1000);
    return text;
}

struct Compression {
    const char* name;
    std::string (*compress)(const std::string&);

    friend void PrintTo(const Compression& c, std::ostream* out) { *out << c.name; }
};

class ReadsCompressedInput : public DrevaneDecimateTest, public testing::WithParamInterface<Compression> {};

TEST_P(ReadsCompressedInput, FromAFileOrStandardInput)
{
    const std::string plain = longRecording();
    const std::string compressed = GetParam().compress(plain);
    writeFile("plain.csv", plain);
    writeFile("run.data", compressed);
    const Result expected = run("-f csv --close-last plain.csv");
    ASSERT_EQ(expected.status, 0);

    for (const Result& result : {run("-f csv --close-last run.data"), run("-f csv --close-last -", compressed)}) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, expected.out);
    }
    const Result empty = run("-f csv --close-last -", GetParam().compress(""));
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "time\n");
}

// What came before the fault is decimated as a file that ends at the last complete line would
// be, and the message names that line.
TEST_P(ReadsCompressedInput, UpToTheLastCompleteLineOfABrokenStream)
{
    const std::string plain = longRecording();
    const std::string compressed = GetParam().compress(plain);
    // A fault in the checksum at the end: earlier faults may decode to other text, which the
    // reading then refuses as text.
    std::string corrupt = compressed;
    corrupt[corrupt.size() - 2] = static_cast<char>(corrupt[corrupt.size() - 2] ^ 0x5A);
    const std::regex message(fmt::format(R"(run\.data:(\d+): error: the {} stream (.*)\n)", GetParam().name));

    for (const std::string& broken : {compressed.substr(0, compressed.size() / 2), corrupt}) {
        writeFile("run.data", broken);
        const Result result = run("-f csv run.data");
        EXPECT_EQ(result.status, 2);
        std::smatch place;
        ASSERT_TRUE(std::regex_match(result.err, place, message)) << result.err;
        const std::size_t lines = std::stoul(place[1]);
        std::size_t prefixEnd = 0;
        for (std::size_t line = 0; line < lines; ++line)
            prefixEnd = plain.find('\n', prefixEnd) + 1;
        writeFile("prefix.csv", plain.substr(0, prefixEnd));
        EXPECT_EQ(result.out, run("-f csv prefix.csv").out);
        EXPECT_GT(lines, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(DrevaneDecimateTest, ReadsCompressedInput,
                         testing::Values(Compression{"gzip", drevane_test::gzip},
                                         Compression{"zstd", drevane_test::zstd}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The small recording again, with CRLF line ends, a byte-order mark and every field quoted.
std::string rewrittenWithCrLfBomAndQuotes(const std::string& csv)
{
    std::string rewritten = "\xEF\xBB\xBF";
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::string quoted = "\"";
        for (const char c : line)
            quoted += c == ',' ? std::string("\",\"") : std::string(1, c);
        rewritten += quoted + "\"\r\n";
    }
    return rewritten;
}

TEST_F(DrevaneDecimateTest, ReadsCrLfByteOrderMarkAndQuotesFromAFileOrStandardInput)
{
    const std::string input = rewrittenWithCrLfBomAndQuotes(readFile(dataDir / "small.csv"));
    writeFile("input.csv", input);
    const std::string golden = readFile(dataDir / "small.close-last.csv");

    const Result fromFile = run("-f csv --close-last input.csv");
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.out, golden);
    EXPECT_EQ(fromFile.err, fmt::format(outOfOrderWarning, "input.csv"));

    const Result fromStandardInput = run("-f csv --close-last -", input);
    EXPECT_EQ(fromStandardInput.status, 0);
    EXPECT_EQ(fromStandardInput.out, golden);
    EXPECT_EQ(fromStandardInput.err, fmt::format(outOfOrderWarning, "-"));
}

TEST_F(DrevaneDecimateTest, WritesTimesInTheInputsUnitAndQuotesNamesThatNeedIt)
{
    const Result ns =
        run("-f csv --time-unit ns --period 1us -", "t,\"a,b\",\"say \"\"hi\"\"\"\n100,1,\n1500,2,\n2100,3,\n");
    EXPECT_EQ(ns.status, 0);
    EXPECT_EQ(ns.out, "time,\"a,b\",\"say \"\"hi\"\"\"\n0,,\n1000,1,\n2000,2,\n");

    const Result ms = run("-f csv --time-unit ms --period 0.25ms -o out.csv -", "t,a\n0.1,1\n0.3,2\n0.6,4\n");
    EXPECT_EQ(ms.status, 0);
    EXPECT_EQ(ms.out, "");
    EXPECT_EQ(readScratchFile("out.csv"), "time,a\n0,\n0.25,1\n0.5,2\n");
}

struct ErrorCase {
    const char* name;
    const char* arguments;
    std::string input;
    const char* message;
    const char* outputBefore;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

// However many threads read the input and decimate it, in chunks whose edges fall anywhere.
constexpr const char* threadedReadings[] = {"--threads 1", "", "--threads 2 --chunk-bytes 1",
                                            "--threads 3 --chunk-bytes 7", "--threads 5 --chunk-bytes 1"};

class ReportsBadInput : public DrevaneDecimateTest, public testing::WithParamInterface<ErrorCase> {};

// A bad input ends the run with status 2 and one message that names the place. What was written
// before it is there, in whole lines.
TEST_P(ReportsBadInput, AtItsLineAndColumn)
{
    writeFile("input.csv", GetParam().input);
    for (const char* reading : threadedReadings) {
        SCOPED_TRACE(reading);
        const Result result = run(fmt::format("-f csv {} {} input.csv", reading, GetParam().arguments));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, std::string(GetParam().message) + "\n");
        EXPECT_EQ(result.out, GetParam().outputBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, ReportsBadInput,
    testing::Values(
        ErrorCase{"MalformedValue", "", "t,a\n0.5,2\n1.5,3\n2,x\n",
                  R"(input.csv:4:2: error: value "x" of "a" is not a number)", "time,a\n0,\n1,2\n"},
        ErrorCase{"ValueOutOfRange", "", "t,a\n1,1e999\n",
                  R"(input.csv:2:2: error: value "1e999" of "a" is out of range)", "time,a\n"},
        ErrorCase{"FewerCells", "", "t,a,b\n1,2,3\n2,4\n",
                  "input.csv:3:3: error: 2 cells where the header has 3 columns", "time,a,b\n1,,\n"},
        ErrorCase{"MoreCells", "", "t,a\n1,2,3\n", "input.csv:2:3: error: 3 cells where the header has 2 columns",
                  "time,a\n"},
        ErrorCase{"NegativeTime", "", "t,a\n-1,2\n", R"(input.csv:2:1: error: time "-1" is negative)", "time,a\n"},
        ErrorCase{"MalformedTime", "", "t,a\n1.2.3,4\n",
                  R"(input.csv:2:1: error: time "1.2.3" is not a decimal number)", "time,a\n"},
        ErrorCase{"NanTime", "", "t,a\nnan,4\n", R"(input.csv:2:1: error: time "nan" is not a decimal number)",
                  "time,a\n"},
        ErrorCase{"EmptyTime", "", "t,a\n,4\n", "input.csv:2:1: error: empty time", "time,a\n"},
        ErrorCase{"TimeOutOfRange", "", "t,a\n2e12,1\n",
                  R"(input.csv:2:1: error: time "2e12" is out of range (the last time is 1844674407370.9551615 s))",
                  "time,a\n"},
        ErrorCase{"TimeOutOfRangeInMilliseconds", "--time-unit ms", "t,a\n2e15,1\n",
                  R"(input.csv:2:1: error: time "2e15" is out of range (the last time is 1844674407370955.1615 ms))",
                  "time,a\n"},
        ErrorCase{"EmptyName", "", "t,a,,b\n1,2,3,4\n", "input.csv:1:3: error: empty quantity name", ""},
        ErrorCase{"RepeatedName", "", "t,a,b,\" a\"\n", R"(input.csv:1:4: error: quantity name "a" repeats column 2)",
                  ""},
        ErrorCase{"QuoteNeverClosed", "", "t,a\n1,\"2\n3,4\n",
                  "input.csv:2:2: error: the quoted field that starts here is never closed", "time,a\n"},
        ErrorCase{"LinesCountedWithCrLf", "", "t,a\r\n1,\"x\r\ny\"\r\n2,y\r\n",
                  R"(input.csv:2:2: error: value "x\x0d\x0ay" of "a" is not a number)", "time,a\n"},
        // Hostile input: each gets its message and stops the run, whatever its size.
        ErrorCase{"BinaryGarbage", "", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"s,
                  R"(input.csv:2:1: error: time "\x1a" is not a decimal number)", "time\n"},
        ErrorCase{"NulInATime", "", "t,a\n1\0,2\n"s, R"(input.csv:2:1: error: time "1\x00" is not a decimal number)",
                  "time,a\n"},
        ErrorCase{"NulInAValue", "", "t,a\n1,2\0003\n"s,
                  R"(input.csv:2:2: error: value "2\x003" of "a" is not a number)", "time,a\n"},
        ErrorCase{"NameNotUtf8", "", "t,a\xff,a\xfe\n1,2,3\n",
                  "input.csv:1:2: error: quantity name \"a\xff\" is not UTF-8 text", ""},
        ErrorCase{"LineOverTheRecordLimit", "", "t,a\n1," + std::string(2 << 20, '1') + "\n",
                  "input.csv:2:2: error: a record longer than 1048576 bytes (is a quote never closed?)", "time,a\n"},
        ErrorCase{
            "ValueOfHalfAMillionDigits", "", "t,a\n1," + std::string(500000, '1') + "\n",
            R"(input.csv:2:2: error: value "1111111111111111111111111111111111111111" (first 40 of 500000 bytes) of "a" is out of range)",
            "time,a\n"},
        ErrorCase{"HundredThousandCells", "", "t,a\n1" + std::string(100000, ',') + "\n",
                  "input.csv:2:3: error: 100001 cells where the header has 2 columns", "time,a\n"},
        ErrorCase{"InfiniteTime", "", "t,a\ninf,1\n", R"(input.csv:2:1: error: time "inf" is not a decimal number)",
                  "time,a\n"},
        ErrorCase{
            "TimeWithAHugeExponent", "", "t,a\n1e999999999999,1\n",
            R"(input.csv:2:1: error: time "1e999999999999" is out of range (the last time is 1844674407370.9551615 s))",
            "time,a\n"},
        ErrorCase{
            "TimeWithAnExponentPastAnyInteger", "", "t,a\n1e+9223372036854775808,1\n",
            R"(input.csv:2:1: error: time "1e+9223372036854775808" is out of range (the last time is 1844674407370.9551615 s))",
            "time,a\n"},
        ErrorCase{
            "TimeRoundingPastTheEndInSeconds", "", "t,a\n1844674407370.95516155,1\n",
            R"(input.csv:2:1: error: time "1844674407370.95516155" is out of range (the last time is 1844674407370.9551615 s))",
            "time,a\n"},
        ErrorCase{
            "TimeRoundingPastTheEndInMilliseconds", "--time-unit ms", "t,a\n1844674407370955.16155,1\n",
            R"(input.csv:2:1: error: time "1844674407370955.16155" is out of range (the last time is 1844674407370955.1615 ms))",
            "time,a\n"},
        ErrorCase{
            "TimeRoundingPastTheEndInMicroseconds", "--time-unit us", "t,a\n1844674407370955161.55,1\n",
            R"(input.csv:2:1: error: time "1844674407370955161.55" is out of range (the last time is 1844674407370955161.5 us))",
            "time,a\n"},
        ErrorCase{
            "TimeRoundingPastTheEndInNanoseconds", "--time-unit ns", "t,a\n1844674407370955161550,1\n",
            R"(input.csv:2:1: error: time "1844674407370955161550" is out of range (the last time is 1844674407370955161500 ns))",
            "time,a\n"},
        // ISO times: the first row's time decides the column's format.
        ErrorCase{"NumberAmongIsoTimes", "", "t,a\n2024-05-01T12:00:00Z,1\n2024-05-01T12:00:01.5Z,2\n5,3\n",
                  R"(input.csv:4:1: error: time "5" is not an ISO 8601 date and time, as the time column's others are)",
                  "time,a\n2024-05-01T12:00:00Z,\n2024-05-01T12:00:01Z,1\n"},
        ErrorCase{
            "IsoTimeAmongNumbers", "", "t,a\n0,1\n1.5,2\n2024-05-01T12:00:00Z,3\n",
            R"(input.csv:4:1: error: time "2024-05-01T12:00:00Z" is an ISO 8601 date and time in a time column of numbers)",
            "time,a\n0,\n1,1\n"},
        ErrorCase{"IsoForcedOnNumbers", "--time-format iso", "t,a\n0,1\n",
                  R"(input.csv:2:1: error: time "0" is not an ISO 8601 date and time, as the time column's others are)",
                  "time,a\n"},
        ErrorCase{"NoLeapDay", "", "t,a\n2023-02-29T00:00:00Z,1\n",
                  R"(input.csv:2:1: error: time "2023-02-29T00:00:00Z" has a day that its month does not have)",
                  "time,a\n"},
        ErrorCase{"MonthThirteen", "", "t,a\n2024-13-01 00:00:00,1\n",
                  R"(input.csv:2:1: error: time "2024-13-01 00:00:00" has a month outside 01 to 12)", "time,a\n"},
        ErrorCase{"HourTwentyFour", "", "t,a\n2024-05-01T12:00:00Z,1\n2024-05-01T24:00:00Z,2\n",
                  R"(input.csv:3:1: error: time "2024-05-01T24:00:00Z" has an hour outside 00 to 23)",
                  "time,a\n2024-05-01T12:00:00Z,\n"},
        ErrorCase{"MinuteSixty", "", "t,a\n2024-05-01T12:60:00Z,1\n",
                  R"(input.csv:2:1: error: time "2024-05-01T12:60:00Z" has a minute outside 00 to 59)", "time,a\n"},
        ErrorCase{"LeapSecond", "", "t,a\n2016-12-31T23:59:60Z,1\n",
                  R"(input.csv:2:1: error: time "2016-12-31T23:59:60Z" has a second outside 00 to 59)", "time,a\n"},
        ErrorCase{"BeforeTheEpoch", "", "t,a\n1970-01-01T00:30:00+01:00,1\n",
                  R"(input.csv:2:1: error: time "1970-01-01T00:30:00+01:00" is before 1970-01-01T00:00:00Z)",
                  "time,a\n"},
        ErrorCase{
            "MalformedOffset", "", "t,a\n2024-05-01T12:00:00+2:00,1\n",
            R"(input.csv:2:1: error: time "2024-05-01T12:00:00+2:00" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SS[.fraction][Z|+HH:MM]))",
            "time,a\n"},
        ErrorCase{"OffsetOutOfRange", "", "t,a\n2024-05-01T12:00:00+24:00,1\n",
                  R"(input.csv:2:1: error: time "2024-05-01T12:00:00+24:00" has a UTC offset outside -23:59 to +23:59)",
                  "time,a\n"},
        ErrorCase{"TenFractionDigits", "", "t,a\n2024-05-01T12:00:00.1234567891Z,1\n",
                  R"(input.csv:2:1: error: time "2024-05-01T12:00:00.1234567891Z" has more than 9 fraction digits)",
                  "time,a\n"},
        ErrorCase{"EmptyIsoTimeAfterAByteOrderMark", "", "\xEF\xBB\xBFtime,a\n2024-05-01T12:00:00Z,1\n,2\n",
                  "input.csv:3:1: error: empty time", "time,a\n2024-05-01T12:00:00Z,\n"},
        ErrorCase{"QuotedIsoTimesCrLfAndSemicolons", "",
                  "t;a\r\n\"2024-05-01T12:00:00Z\";1\r\n\"2024-05-01T12:00:01.5Z\";2\r\n\"2024-05-01T12:00:02Z\";x\r\n",
                  R"(input.csv:4:2: error: value "x" of "a" is not a number)",
                  "time,a\n2024-05-01T12:00:00Z,\n2024-05-01T12:00:01Z,1\n"},
        // Delimiters and decimal commas.
        ErrorCase{"DecimalCommaInACommaSeparatedFile", "--decimal-comma", "t,a\n0,1\n",
                  "input.csv:1: error: --decimal-comma needs a delimiter other than the comma, and the header is "
                  "separated by commas",
                  ""},
        ErrorCase{"DecimalPointWithDecimalComma", "--decimal-comma", "t;a\n0;1,5\n1;1.5\n",
                  R"(input.csv:3:2: error: value "1.5" of "a" is not a number)", "time,a\n0,\n"},
        ErrorCase{"DecimalCommaWithoutTheOption", "", "t;a\n0;1,5\n",
                  R"(input.csv:2:2: error: value "1,5" of "a" is not a number)", "time,a\n"},
        ErrorCase{"ADelimiterTheFileDoesNotUse", "--delimiter ';'", "t,a\n0,1\n",
                  R"(input.csv:2:1: error: time "0,1" is not a decimal number)", "time\n"},
        // Chosen columns.
        ErrorCase{"UnknownColumn", "--columns a,x", "t,a,b\n0,1,2\n",
                  R"(input.csv:1: error: --columns: no column "x" in the header, whose columns are "t", "a", "b")", ""},
        ErrorCase{"UnknownTimeColumn", "--time-column x", "t,a\n0,1\n",
                  R"(input.csv:1: error: --time-column: no column "x" in the header, whose columns are "t", "a")", ""},
        ErrorCase{"TimeColumnPastTheHeader", "--time-column 3", "t,a\n0,1\n",
                  "input.csv:1: error: --time-column 3: the header has 2 columns", ""},
        ErrorCase{"TimeColumnAsAQuantity", "--columns a,t", "t,a\n0,1\n",
                  R"(input.csv:1:1: error: --columns: "t" is the time column)", ""},
        ErrorCase{"ChosenNameTwiceInTheHeader", "--columns a", "t,a,b,a\n0,1,2,3\n",
                  R"(input.csv:1:4: error: --columns: the name "a" repeats column 2)", ""},
        ErrorCase{
            "QuantityNamedLikeTheOutputsTimeColumn", "", "a,time\n1,0\n",
            R"(input.csv:1:2: error: quantity name "time" is the name of the output's time column: leave the column out (--columns) or read the times from it (--time-column))",
            ""},
        ErrorCase{"TextInAChosenColumn", "--columns status", "t,a,status\n0,1,OK\n",
                  R"(input.csv:2:3: error: value "OK" of "status" is not a number)", "time,status\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DrevaneDecimateTest, NamesStandardInputAsDash)
{
    const Result result = run("-", "t,a\n1,x\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "-:2:2: error: value \"x\" of \"a\" is not a number\n");
}

struct UsageCase {
    const char* arguments;
    const char* message;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << '"' << c.arguments << '"'; }
};

class RefusesCommandLine : public DrevaneDecimateTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(RefusesCommandLine, WithStatusTwoAndNoOutput)
{
    const Result result = run(GetParam().arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr(GetParam().message));
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, RefusesCommandLine,
    testing::Values(
        UsageCase{"--period 0s", R"(--period: the period "0s" is zero)"},
        UsageCase{"-p -1s", R"(--period: the period "-1s" is negative)"},
        UsageCase{"--period 10", "--period: the period \"10\" is not a number followed by a unit"},
        UsageCase{"--period 1e30s", R"(--period: the period "1e30s" is too long)"},
        UsageCase{"--period 10ns", R"(--period: the period "10ns" is shorter than one tick (100 ns))"},
        UsageCase{"--period 49ns", R"(--period: the period "49ns" is shorter than one tick (100 ns))"},
        UsageCase{"--period 1e-999999999999s", R"(the period "1e-999999999999s" is shorter than one tick)"},
        UsageCase{"--period 922337203685.4775808s", R"(the period "922337203685.4775808s" is too long)"},
        UsageCase{"--period 15372286728.0912931min", R"(the period "15372286728.0912931min" is too long)"},
        UsageCase{"--period 1e+9223372036854775808ms", R"(the period "1e+9223372036854775808ms" is too long)"},
        UsageCase{"--period nans", R"(the period "nans" is not a number followed by a unit)"},
        UsageCase{"--period infs", R"(the period "infs" is not a number followed by a unit)"},
        UsageCase{"--policy mean", R"(--policy: "mean" is not one of average, min, max, median, last)"},
        UsageCase{"--policy 0", R"(--policy: "0" is not one of)"},
        UsageCase{"--policy min,mean", R"(--policy: "mean" is not one of average, min, max, median, last)"},
        UsageCase{"--policy max,min,max", R"(--policy: "max" is named twice)"},
        UsageCase{"--policy ''", "--policy: no policy given"},
        UsageCase{"--policy min,,max", R"(--policy: an empty policy in "min,,max")"},
        UsageCase{"--policy min,", R"(--policy: an empty policy in "min,")"},
        UsageCase{"--time-jump 0s", R"(--time-jump: the time-jump span "0s" is zero)"},
        UsageCase{"--time-jump -2s", R"(--time-jump: the time-jump span "-2s" is negative)"},
        UsageCase{"--time-jump 5", R"(the time-jump span "5" is not a number followed by a unit)"},
        UsageCase{"-f xml", R"(--format: "xml" is not one of log, csv)"},
        UsageCase{"--time-unit h", R"(--time-unit: "h" is not one of ns, us, ms, s)"},
        UsageCase{"--period 1w", R"(the period "1w" is not a number followed by a unit (ns, us, ms, s, min, h or d))"},
        UsageCase{"--time-format date", R"(--time-format: "date" is not one of auto, number, iso)"},
        UsageCase{"--utc-offset 2:00", R"(--utc-offset: "2:00" is not a UTC offset: +HH:MM, -HH:MM or Z)"},
        UsageCase{"--utc-offset +24:00", R"(--utc-offset: "+24:00" is outside -23:59 to +23:59)"},
        UsageCase{"--delimiter '|'", R"(--delimiter: "|" is not one of , ; tab auto)"},
        UsageCase{"--decimal-comma --delimiter , missing.csv",
                  "--decimal-comma: needs a delimiter other than the comma"},
        UsageCase{"--columns a,b,a", R"(--columns: "a" is given twice)"},
        UsageCase{"--columns a,,b", R"(--columns: "a,,b" has an empty name)"},
        UsageCase{"--columns ''", R"(--columns: "" has an empty name)"},
        UsageCase{"--time-column 0", R"(--time-column: "0" is not a position: they count from 1)"},
        UsageCase{"--time-column ''", "--time-column: the column is empty"}, UsageCase{"--bogus", "--bogus"},
        UsageCase{"a.csv b.csv", "b.csv"},
        UsageCase{"--plot-size 1600", R"(--plot-size: "1600" is not WIDTHxHEIGHT in pixels, each from 1 to 32767)"},
        UsageCase{"--plot-size 0x900", R"(--plot-size: "0x900" is not WIDTHxHEIGHT)"},
        UsageCase{"--plot-size 32768x10", R"(--plot-size: "32768x10" is not WIDTHxHEIGHT)"},
        UsageCase{"--plot-size 10x-3", R"(--plot-size: "10x-3" is not WIDTHxHEIGHT)"},
        UsageCase{"--plot-size 1e3x10", R"(--plot-size: "1e3x10" is not WIDTHxHEIGHT)"},
        UsageCase{"--plot-size 10x10x10", R"(--plot-size: "10x10x10" is not WIDTHxHEIGHT)"},
        UsageCase{"missing.csv", "missing.csv: error: cannot open: No such file or directory"},
        UsageCase{".", ".: error: cannot open: Is a directory"}));

struct AcceptedCase {
    const char* name;
    const char* arguments;
    std::string input;
    std::string output;
    // Its standard error, which names the input "-".
    std::string warnings = {};

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }
};

// ",<prefix>0,<prefix>1,..." for `count` columns.
std::string columns(std::size_t count, const char* prefix)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += fmt::format(",{}{}", prefix, i);
    return text;
}

// What every layout of one recording gives: the same rows, comma-separated.
const std::string layoutsOutput = "time,a,b\n0,,\n1,1.5,2\n2,2.5,3\n";

class AcceptsUnusualInput : public DrevaneDecimateTest, public testing::WithParamInterface<AcceptedCase> {};

// Input that is empty, at the edges of the ranges or merely odd is decimated as documented,
// without a word unless its times are out of order or jump.
TEST_P(AcceptsUnusualInput, WithItsDocumentedOutput)
{
    for (const char* reading : threadedReadings) {
        SCOPED_TRACE(reading);
        const Result result = run(fmt::format("{} {} -", reading, GetParam().arguments), GetParam().input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, GetParam().output);
        EXPECT_EQ(result.err, GetParam().warnings);
    }
}

std::string jumpWarning(int back, int forward, int firstLine)
{
    return fmt::format("drevane-decimate: warning: {} time jump{} reported ({} back, {} forward), the first at -:{}; "
                       "each began a new period\n",
                       back + forward, back + forward == 1 ? "" : "s", back, forward, firstLine);
}

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, AcceptsUnusualInput,
    testing::Values(
        AcceptedCase{"Nothing", "-f csv --close-last", "", "time\n"},
        AcceptedCase{"NothingAsLog", "-f log --close-last", "", ""},
        AcceptedCase{"ByteOrderMarkAndBlankLines", "-f csv --close-last", "\xEF\xBB\xBF\r\n\r\n", "time\n"},
        AcceptedCase{"HeaderAlone", "-f csv --close-last", "t,a,b\n", "time,a,b\n"},
        AcceptedCase{"HeaderAloneAsLog", "-f log --close-last", "t,a,b\n", ""},
        AcceptedCase{"OnlyNulBytes", "-f csv --close-last", std::string(100, '\0'), "time\n"},
        AcceptedCase{"NulInAName", "-f csv --close-last", "t,a\0b\n1,2\n"s, "time,a\0b\n1,\n2,2\n"s},
        AcceptedCase{"ThousandsOfColumns", "-f csv --close-last",
                     "t" + columns(5000, "q") + "\n1" + columns(5000, "") + "\n",
                     "time" + columns(5000, "q") + "\n1" + std::string(5000, ',') + "\n2" + columns(5000, "") + "\n"},
        AcceptedCase{"LongName", "-f csv --close-last", "t," + std::string(100000, 'n') + "\n1,2\n",
                     "time," + std::string(100000, 'n') + "\n1,\n2,2\n"},
        AcceptedCase{"TimeOfHalfAMillionZeros", "-f csv --close-last", "t,a\n" + std::string(500000, '0') + "1.5,2\n",
                     "time,a\n1,\n2,2\n"},
        AcceptedCase{"TimeRoundingToZero", "-f csv", "t,a\n1e-999999999999,1\n", "time,a\n0,\n"},
        AcceptedCase{"ValueRoundingToZero", "-f csv --close-last", "t,a\n1,1e-999999999999\n", "time,a\n1,\n2,0\n"},
        AcceptedCase{"LastTimeInSeconds", "-f csv", "t,a\n1844674407370.9551615,1\n", "time,a\n1844674407370,\n"},
        AcceptedCase{"LastTimeInMilliseconds", "-f csv --time-unit ms", "t,a\n1844674407370955.1615,1\n",
                     "time,a\n1844674407370000,\n"},
        AcceptedCase{"LastTimeInMicroseconds", "-f csv --time-unit us", "t,a\n1844674407370955161.549,1\n",
                     "time,a\n1844674407370000000,\n"},
        AcceptedCase{"LastTimeInNanoseconds", "-f csv --time-unit ns", "t,a\n1844674407370955161549,1\n",
                     "time,a\n1844674407370000000000,\n"},
        AcceptedCase{"PeriodRoundingToOneTick", "-f csv --close-last --period 50ns --time-unit ns", "t,a\n0,1\n250,2\n",
                     "time,a\n0,\n100,1\n200,1\n300,\n400,2\n"},
        AcceptedCase{"LongestPeriod", "-f csv --close-last --period 922337203685.4775807s", "t,a\n1,1\n",
                     "time,a\n0,\n922337203685.4775807,1\n"},
        // One recording in the layouts that loggers and spreadsheets write: the same output.
        AcceptedCase{"Commas", "-f csv --close-last", "t,a,b\n0,1.5,2\n1,2.5,3\n", layoutsOutput},
        AcceptedCase{"SemicolonsTold", "-f csv --close-last", "t;a;b\n0;1.5;2\n1;2.5;3\n", layoutsOutput},
        AcceptedCase{"TabsTold", "-f csv --close-last", "t\ta\tb\n0\t1.5\t2\n1\t2.5\t3\n", layoutsOutput},
        AcceptedCase{"SemicolonsGiven", "-f csv --close-last --delimiter ';'", "t;a,x;b\n0;1.5;2\n1;2.5;3\n",
                     "time,\"a,x\",b" + layoutsOutput.substr(8)},
        AcceptedCase{"CommaInAQuotedHeaderName", "-f csv --close-last", "t;\"a,x\";b\n0;1.5;2\n1;2.5;3\n",
                     "time,\"a,x\",b" + layoutsOutput.substr(8)},
        AcceptedCase{"DecimalCommasAndCrLf", "-f csv --close-last --decimal-comma",
                     "t;a;b\r\n0,0;1,5;2\r\n1;2,5;3e0\r\n", layoutsOutput},
        AcceptedCase{"DecimalCommaInTabs", "-f csv --close-last --decimal-comma --delimiter tab",
                     "t\ta\tb\n0,5\t1,5\t2\n1,5\t\"2,5\"\t3\n", layoutsOutput},
        AcceptedCase{"ChosenColumnsAroundText", "-f csv --close-last --columns b,a",
                     "t,a,status,b\n0,1.5,OK,2\n1,2.5,\"lost, again\",3\n", "time,b,a\n0,,\n1,2,1.5\n2,3,2.5\n"},
        AcceptedCase{"TimeColumnByName", "-f csv --close-last --time-column time", "a,time\n1,0\n2,1\n",
                     "time,a\n0,\n1,1\n2,2\n"},
        AcceptedCase{"TimeColumnByPosition", "-f csv --close-last --time-column 2 --columns status,a",
                     "a,t,status\n1,0,3\n2,1,4\n", "time,status,a\n0,,\n1,3,1\n2,4,2\n"},
        // ISO times are written back in UTC, whatever zone they were read in.
        AcceptedCase{"IsoTimesInZones", "-f csv --close-last --utc-offset +02:00",
                     "t,a\n2024-05-01 14:00:00.25,1\n2024-05-01T12:00:01.5Z,2\n2024-05-01T13:00:02+0100,3\n",
                     "time,a\n2024-05-01T12:00:00Z,\n2024-05-01T12:00:01Z,1\n2024-05-01T12:00:02Z,2\n"
                     "2024-05-01T12:00:03Z,3\n"},
        AcceptedCase{"IsoTimesInFractionsOfASecond", "-f csv --close-last --period 250ms",
                     "t,a\n1970-01-01T00:00:00.1Z,1\n1970-01-01T00:00:00.300000049Z,2\n",
                     "time,a\n1970-01-01T00:00:00Z,\n1970-01-01T00:00:00.25Z,1\n1970-01-01T00:00:00.5Z,2\n"},
        AcceptedCase{"IsoDaysFromMidnightUtc", "-f csv --close-last --period 1d",
                     "t,a\n2024-02-28T23:00:00-01:00,1\n2024-03-01T01:00:00Z,3\n",
                     "time,a\n2024-02-29T00:00:00Z,\n2024-03-01T00:00:00Z,1\n2024-03-02T00:00:00Z,3\n"},
        AcceptedCase{"NumbersGivenAsSuch", "-f csv --time-format number --close-last", "t,a\n0,1\n",
                     "time,a\n0,\n1,1\n"},
        // Results that need every digit, and sums that overflow in the order the values came.
        AcceptedCase{"AverageOfSeventeenDigits", "-f csv --close-last", "t,a\n0.1,1\n0.2,2\n0.3,2\n",
                     "time,a\n0,\n1,1.6666666666666667\n"},
        AcceptedCase{"AverageSummedInArrivalOrder", "-f csv --close-last",
                     "t,a,b\n0.1,1e308,-1e308\n0.2,1e308,-1e308\n0.3,-1e308,1e308\n0.4,-1e308,1e308\n",
                     "time,a,b\n0,,\n1,inf,-inf\n"},
        AcceptedCase{"LineBreakInAName", "-f csv --close-last --policy min,max", "t,\"a\nb\"\n1,2\n",
                     "time,\"a\nb.min\",\"a\nb.max\"\n1,,\n2,2,2\n"},
        AcceptedCase{"RepeatedTimesAreInOrder", "-f csv --close-last", "t,a\n1,1\n1,2\n1,3\n2,4\n",
                     "time,a\n1,\n2,2\n3,4\n"},
        AcceptedCase{"RowsOutOfOrderNamedByTheFirst", "-f csv", "t,a\n1,1\n3,2\n2,3\n2.5,4\n", "time,a\n1,\n2,1\n",
                     "drevane-decimate: warning: 2 rows out of time order, the first at -:4; passed on as they are\n"},
        // Several policies: one column each per quantity, in the order given, empty where that
        // policy has no value (the average of inf and -inf).
        AcceptedCase{"PoliciesInTheOrderGiven", "-f csv --close-last --policy max,min", "t,a,b\n0.5,1,\n0.7,3,\n",
                     "time,a.max,a.min,b.max,b.min\n0,,,,\n1,3,1,,\n"},
        AcceptedCase{"EmptyCellOfOnePolicy", "-f csv --close-last --policy min,average,max", "t,a\n0,inf\n0.5,-inf\n",
                     "time,a.min,a.average,a.max\n0,,,\n1,-inf,,inf\n"},
        AcceptedCase{"EveryPolicy", "-f csv --close-last --policy last,median,average,max,min",
                     "t,\"x,y\",b\n0.5,1,7\n0.6,4,\n0.7,2,8\n",
                     "time,\"x,y.last\",\"x,y.median\",\"x,y.average\",\"x,y.max\",\"x,y.min\",b.last,b.median,b."
                     "average,b.max,b.min\n0,,,,,,,,,,\n1,2,2,2.3333333333333335,4,1,8,7.5,7.5,8,7\n"},
        // A pause's boundaries repeat a result, which changes where a row sat on a boundary.
        AcceptedCase{"ResultsChangingWithinAPause", "-f csv --policy min,max", "t,a\n0.5,1\n1,2\n1,3\n4.5,4\n",
                     "time,a.min,a.max\n0,,\n1,1,1\n2,2,3\n3,2,3\n4,2,3\n"},
        AcceptedCase{"OnePolicyInAListKeepsThePlainHeader", "-f csv --close-last --policy max", "t,a\n0.5,1\n",
                     "time,a\n0,\n1,1\n"},
        // Time jumps: the pending rows are dropped and the row that jumped begins a new period.
        AcceptedCase{"JumpBack", "-f csv --time-jump 5s", "t,a\n0.5,1\n1.5,2\n1.2,3\n2.5,4\n",
                     "time,a\n0,\n1,1\n1,\n2,3\n", jumpWarning(1, 0, 4)},
        AcceptedCase{"JumpForwardBeyondTheSpan", "-f csv --time-jump 2s --close-last",
                     "t,a\n0.5,1\n0.7,2\n3,3\n3.5,4\n", "time,a\n0,\n3,\n4,3.5\n", jumpWarning(0, 1, 4)},
        AcceptedCase{"StepOfExactlyTheSpan", "-f csv --time-jump 2.3s --close-last", "t,a\n0.5,1\n0.7,2\n3,3\n",
                     "time,a\n0,\n1,1.5\n2,1.5\n3,\n4,3\n"},
        AcceptedCase{"SeveralJumpsInARow", "-f csv --time-jump 2s --close-last", "t,a\n5,1\n4,2\n3,3\n9,4\n9.5,5\n",
                     "time,a\n5,\n4,\n3,\n9,\n10,4.5\n", jumpWarning(2, 1, 3)},
        AcceptedCase{"JumpsAtTheFirstAndTheLastRowClosedAtTheLast",
                     "-f csv --time-jump 1min --close-last --policy max,last", "t,a\n3,1\n1,2\n1.5,3\n0.5,4\n",
                     "time,a.max,a.last\n3,,\n1,,\n0,,\n1,4,4\n", jumpWarning(2, 0, 3)},
        AcceptedCase{"UnevenJumpsOfSeveralPolicies", "-f csv --time-jump 2s --close-last --policy min,max",
                     "t,a\n5,1\n4,2\n1,3\n9,4\n9.5,5\n", "time,a.min,a.max\n5,,\n4,,\n1,,\n9,,\n10,4,5\n",
                     jumpWarning(2, 1, 3)},
        AcceptedCase{"RepeatedTimesAreNoJump", "-f csv --time-jump 1s --close-last", "t,a\n1,1\n1,2\n1,3\n2,4\n",
                     "time,a\n1,\n2,2\n3,4\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DrevaneDecimateTest, CloseLastSkipsAPeriodThatEndsAtTheLastTimestamp)
{
    const Result result = run("-f csv --close-last -", "t,a\n1844674407370.9551615,1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "time,a\n1844674407370,\n");
    EXPECT_THAT(result.err, HasSubstr("--close-last skipped"));
}

// A pause of many periods gives one result per boundary passed, each written as it is made (or,
// with several policies, held as one repeated result until every decimator has passed it), so
// the program's peak memory stays where a small input leaves it.
TEST_F(DrevaneDecimateTest, PeakMemoryDoesNotGrowWithTheBoundariesOfAPause)
{
    // AddressSanitizer holds freed memory back for a while; that is not the program's doing.
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", fmt::format("{}:quarantine_size_mb=0", sanitizerOptions ? sanitizerOptions : "").c_str(),
             1);
    for (const char* policies : {"average", "min,max,average"}) {
        const std::vector<std::string> arguments{"-f",    "csv", "--policy",  policies, "--period",
                                                 "100ns", "-o",  "/dev/null", "-"};
        const long small = peakKilobytesOf(arguments, "t,a\n0,1\n0.0000002,2\n");
        const long large = peakKilobytesOf(arguments, "t,a\n0,1\n0.2,2\n"); // 2 million boundaries
        ASSERT_GT(small, 0) << policies;
        ASSERT_GT(large, 0) << policies;
        EXPECT_LT(large - small, 32 * 1024) << policies;
    }
}

// While the long pause's segment writes its repeated rows, the segments after it are decimated
// on the other threads: they hold a little of their text each and wait for their turn, so memory
// stays where one thread leaves it.
TEST_F(DrevaneDecimateTest, PeakMemoryOfAPauseAmongManyRowsStaysWithinOneThreadsOnEveryThreadCount)
{
    if (checkersThreads != 0)
        GTEST_SKIP() << "the checker's memory grows with the threads";
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", fmt::format("{}:quarantine_size_mb=0", sanitizerOptions ? sanitizerOptions : "").c_str(),
             1);
    // Rows at odd seconds, a pause of two million periods, then many rows.
    std::string input = "t,a\n";
    for (int row = 0; row < 20'000; ++row)
        input += fmt::format("{},{}\n", 2 * row + 1, row % 10);
    const long afterPause = 2 * 20'000 + 1 + 4'000'000;
    for (long row = 0; row < 2'000'000; ++row)
        input += fmt::format("{},{}\n", afterPause + row, row % 10);
    // In the chunks that a file of a hundred megabytes is read in; a pipe plans as a large input.
    const auto peakOn = [&](unsigned threads) {
        return ownPeakKilobytesOf({"-f", "csv", "--period", "2s", "--threads", std::to_string(threads), "--chunk-bytes",
                                   "16384", "-o", "/dev/null", "-"},
                                  input);
    };
    const long oneThread = peakOn(1);
    ASSERT_GT(oneThread, 0);
    for (const unsigned threads : {2U, 4U, 8U}) {
        const long peak = peakOn(threads);
        ASSERT_GT(peak, 0) << threads;
        // Each thread costs a little, and each chunk in flight; what piled up before grew with the
        // rows after the pause, to several times this.
        EXPECT_LE(peak, oneThread * 7 / 5) << threads << " threads, " << oneThread << " KB on one";
    }
}

// A bad row on a stream that stays open (a FIFO a logger writes to) is reported as it arrives,
// not when more input comes: the reading that waits for more is woken.
TEST_F(DrevaneDecimateTest, AnErrorOnALiveStreamIsReportedAtOnce)
{
    using Clock = std::chrono::steady_clock;
    const auto previousHandler = std::signal(SIGPIPE, SIG_IGN);
    const std::string fifo = scratchPath("logger.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* threads : {"--threads=1", "--threads=3", ""}) {
        std::vector<std::string> arguments{"-f", "csv", fifo};
        if (*threads != '\0')
            arguments.insert(arguments.begin(), threads);
        int unusedInput = -1;
        const pid_t child = start(arguments, unusedInput, "stderr");
        ASSERT_GT(child, 0);
        const int logger = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(logger, 0);
        const std::string rows = "t,a\n1,1\n";
        ASSERT_EQ(::write(logger, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string badRow = "2,x\n3,3\n";
        const Clock::time_point arrived = Clock::now();
        ASSERT_EQ(::write(logger, badRow.data(), badRow.size()), static_cast<ssize_t>(badRow.size()));
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() - arrived < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - arrived);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ::close(logger);
        ::close(unusedInput);
        EXPECT_EQ(ended, child) << threads << ": still waiting for input after " << waited.count() << " ms";
        // Generous, so that a loaded machine does not fail it: without the wake-up it never ends.
        EXPECT_LT(waited, std::chrono::seconds(2)) << threads;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << threads;
        EXPECT_EQ(readScratchFile("stderr"), fifo + ":3:2: error: value \"x\" of \"a\" is not a number\n") << threads;
    }
    std::signal(SIGPIPE, previousHandler);
}

// --threads counts every thread the program runs, read from the system while it runs.
TEST_F(DrevaneDecimateTest, RunsNoMoreThreadsThanAllowed)
{
    for (const unsigned threads : {1U, 2U, 3U, 6U}) {
        int pipeIn = -1;
        const pid_t child = start({"-f", "csv", "--threads", std::to_string(threads), "-"}, pipeIn);
        ASSERT_GT(child, 0);
        unsigned most = 0;
        for (int batch = 0; batch < 30; ++batch) {
            std::string rows = batch == 0 ? "t,a\n" : "";
            for (int row = 0; row < 2000; ++row)
                rows += fmt::format("{},{}\n", batch * 2000 + row, row);
            ASSERT_EQ(::write(pipeIn, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::ifstream status("/proc/" + std::to_string(child) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("Threads:", 0) == 0)
                    most = std::max(most, static_cast<unsigned>(std::stoul(line.substr(8))));
        }
        ::close(pipeIn);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << threads;
        EXPECT_GE(most, 1U);
        EXPECT_LE(most, threads + checkersThreads);
    }
}

TEST_F(DrevaneDecimateTest, AnOutputThatCannotBeWrittenEndsWithStatusOne)
{
    const Result result = run("-f csv -o /dev/full -", "t,a\n0,1\n1,2\n2,3\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "/dev/full: error: writing the output failed\n");
}

// Each row closes a period, so each batch of rows writes output, and the first flush between
// batches fails: the program must end there and not read the rest of the input first.
TEST_F(DrevaneDecimateTest, AFailingFlushBetweenBatchesStopsTheRunEarly)
{
    const auto previousHandler = std::signal(SIGPIPE, SIG_IGN);
    int pipeIn = -1;
    const pid_t child = start({"-f", "csv", "-o", "/dev/full", "-"}, pipeIn);
    ASSERT_GT(child, 0);
    constexpr std::size_t limit = std::size_t{64} << 20;
    std::string chunk;
    std::size_t written = 0;
    for (unsigned row = 0; written < limit; ++row) {
        chunk = row == 0 ? "t,a\n" : std::string();
        for (int i = 0; i < 1000; ++i)
            chunk += fmt::format("{},{}\n", row * 1000 + static_cast<unsigned>(i), i);
        if (::write(pipeIn, chunk.data(), chunk.size()) < 0)
            break;
        written += chunk.size();
    }
    ::close(pipeIn);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::signal(SIGPIPE, previousHandler);
    EXPECT_LT(written, limit);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(DrevaneDecimateTest, DecimatesTheDemoSignalWithoutArguments)
{
    const Result log = run("");
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.err, "");
    EXPECT_THAT(normalisedLog(log.out),
                StartsWith("[TIME] [drevane] [info] item from source 0xADDR1 with timestamp 0s\n"
                           "[TIME] [drevane] [info] item from source 0xADDR1 with timestamp 1s\n"
                           "[TIME] [drevane] [info] \tcurrent: "));

    const Result csv = run("-f csv");
    EXPECT_EQ(csv.status, 0);
    const std::regex rows("time,voltage,current,temperature\n"
                          "0,,,\n"
                          "1,[^,\n]+,[^,\n]+,[^,\n]+\n"
                          "2,[^,\n]+,[^,\n]+,[^,\n]+\n"
                          "3,[^,\n]+,[^,\n]+,\n" // the temperature sensor was out from 2 s to 3 s
                          "4,[^,\n]+,[^,\n]+,[^,\n]+\n");
    EXPECT_TRUE(std::regex_match(csv.out, rows)) << csv.out;
    EXPECT_EQ(run("-f csv").out, csv.out);
}

TEST_F(DrevaneDecimateTest, HelpShowsTheUsageAndAnExample)
{
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: drevane-decimate [OPTIONS] [FILE]"));
    EXPECT_THAT(help.out, HasSubstr("--close-last"));
    EXPECT_THAT(help.out, HasSubstr("--time-jump"));
    EXPECT_THAT(help.out, HasSubstr("--plot-size"));
    EXPECT_THAT(help.out, HasSubstr("rows of one long gap are held until the last decimator"));
    EXPECT_THAT(help.out, HasSubstr("Examples:"));
    EXPECT_THAT(run("--version").out, StartsWith("drevane-decimate "));
}

} // namespace
