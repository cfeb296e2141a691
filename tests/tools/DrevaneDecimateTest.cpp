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
#include <string_view>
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
#if __has_feature(address_sanitizer)
#define DREVANE_ADDRESS_SANITIZER 1
#endif
#endif

// ThreadSanitizer runs a thread of its own in the program; a sanitizer keeps memory of its own
// for each thread.
#ifdef DREVANE_THREAD_SANITIZER
constexpr unsigned checkersThreads = 1;
#else
constexpr unsigned checkersThreads = 0;
#endif
#if defined(DREVANE_THREAD_SANITIZER) || defined(DREVANE_ADDRESS_SANITIZER)
constexpr bool checkersMemoryPerThread = true;
#else
constexpr bool checkersMemoryPerThread = false;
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

// The logging sink's lines with the time of each line and the sources' addresses made fixed.
std::vector<std::string> logWithoutTimesAndAddresses(const std::string& log)
{
    static const std::regex lineTime(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )");
    std::vector<std::string> addresses;
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(numberedAddresses(std::regex_replace(line, lineTime, "[TIME] "), addresses));
    return lines;
}

// Those lines with the order of an item's quantity lines (a hash order) made fixed too.
std::string normalisedLog(const std::string& log)
{
    std::vector<std::string> lines = logWithoutTimesAndAddresses(log);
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

constexpr char emptyInput[] = "the input is empty: it needs a header line naming the time column and the quantities";
constexpr char nulByte[] = "a NUL byte, which text does not hold (is the input a binary file?)";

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
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, fmt::format("-: error: {}\n", emptyInput));
    EXPECT_EQ(empty.out, "");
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
                                         Compression{"zstd", drevane_test::zstd},
                                         Compression{"bzip2", drevane_test::bzip2},
                                         Compression{"xz", drevane_test::xz}),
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
    std::string message;
    const char* outputBefore;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

// The first time of a column that is neither a number nor a date.
const std::string unreadTime =
    "is neither a number nor a date and time of the forms tried (YYYY-MM-DD or YYYY/MM/DD, optionally with T or a "
    "space and HH:MM[:SS[.fraction]], then Z, +HH:MM or nothing); give its form with --time-format PATTERN, such as "
    "'%d.%m.%Y %H:%M:%S'";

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
        EXPECT_EQ(result.err, GetParam().message + "\n");
        EXPECT_EQ(result.out, GetParam().outputBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, ReportsBadInput,
    testing::Values(
        ErrorCase{
            "MalformedValue", "", "t,a\n0.5,2\n1.5,3\n2,x\n",
            R"(input.csv:4:2: error: value "x" of "a" is not a number: leave the column out or give the text to --na)",
            "time,a\n0,\n1,2\n"},
        ErrorCase{"ValueOutOfRange", "", "t,a\n1,1e999\n",
                  R"(input.csv:2:2: error: value "1e999" of "a" is out of range)", "time,a\n"},
        ErrorCase{"FewerCells", "", "t,a,b\n1,2,3\n2,4\n",
                  "input.csv:3:3: error: 2 cells where the header has 3 columns", "time,a,b\n1,,\n"},
        ErrorCase{"NegativeTime", "", "t,a\n-1,2\n", R"(input.csv:2:1: error: time "-1" is negative)", "time,a\n"},
        ErrorCase{"MalformedTime", "", "t,a\n1.2.3,4\n", R"(input.csv:2:1: error: time "1.2.3" )" + unreadTime,
                  "time,a\n"},
        ErrorCase{"NanTime", "", "t,a\nnan,4\n", R"(input.csv:2:1: error: time "nan" )" + unreadTime, "time,a\n"},
        ErrorCase{"EmptyTime", "", "t,a\n,4\n", "input.csv:2:1: error: empty time", "time,a\n"},
        ErrorCase{"BeyondTheLastTimestampOnTheClock", "--utc-offset +02:00 --period 1d",
                  "t,a\n1,1\n2,3\n1844674407370.9551615,1\n3,4\n",
                  "input.csv:4: error: the time lies beyond the last timestamp on the --utc-offset clock",
                  "time,a\n-7200,\n"},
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
        ErrorCase{
            "LinesCountedWithCrLf", "", "t,a\r\n0,5\r\n1,\"x\r\ny\"\r\n2,y\r\n",
            R"(input.csv:3:2: error: value "x\x0d\x0ay" of "a" is not a number: leave the column out or give the text to --na)",
            "time,a\n0,\n"},
        // Hostile input: each gets its message and stops the run, whatever its size.
        ErrorCase{"BinaryGarbage", "", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"s,
                  R"(input.csv:2:1: error: time "\x1a" )" + unreadTime, "time\n"},
        // A NUL byte is refused wherever it lies, at its own line and column.
        ErrorCase{"NulInATime", "", "t,a\n1\0,2\n"s, "input.csv:2:1: error: "s + nulByte, "time,a\n"},
        ErrorCase{"NulInAValue", "", "t,a\n1,2\0003\n"s, "input.csv:2:2: error: "s + nulByte, "time,a\n"},
        ErrorCase{"NulInAName", "", "t,a\0b\n1,2\n"s, "input.csv:1:2: error: "s + nulByte, ""},
        ErrorCase{"OnlyNulBytes", "", std::string(100, '\0'), "input.csv:1:1: error: "s + nulByte, ""},
        ErrorCase{"NulInAColumnLeftOut", "--columns a", "t,a,s\n1,2,x\0y\n"s, "input.csv:2:3: error: "s + nulByte,
                  "time,a\n"},
        ErrorCase{"NulInAQuotedFieldAfterALineBreak", "", "t,a\n1,2\n2,\"3\n\0\"\n"s,
                  "input.csv:4:2: error: "s + nulByte, "time,a\n1,\n"},
        // A pause of more boundaries than --max-pause allows stops the run at the row after it,
        // once every row before that row is decimated.
        ErrorCase{"PauseOfTenToTheSixteenBoundaries", "--period 1us", "t,a\n0.000000001,1\n18000000000,2\n",
                  "input.csv:3: error: the pause before this row passes 17999999999999999 period boundaries, more "
                  "than --max-pause allows (10000000); --time-jump SPAN treats such a step as a jump, after which a "
                  "new period begins",
                  "time,a\n0,\n"},
        ErrorCase{"PauseOfOneBoundaryTooMany", "--max-pause 3", "t,a\n0.5,1\n1,2\n4.5,3\n",
                  "input.csv:4: error: the pause before this row passes 4 period boundaries, more than --max-pause "
                  "allows (3); --time-jump SPAN treats such a step as a jump, after which a new period begins",
                  "time,a\n0,\n"},
        ErrorCase{"PauseAfterRowsOfTheSameChunk", "--max-pause 1000", "t,a\n0.5,1\n1.5,2\n2.5,3\n100000,4\n",
                  "input.csv:5: error: the pause before this row passes 99997 period boundaries, more than "
                  "--max-pause allows (1000); --time-jump SPAN treats such a step as a jump, after which a new "
                  "period begins",
                  "time,a\n0,\n1,1\n2,2\n"},
        ErrorCase{"PauseWithinTheTimeJumpSpan", "--time-jump 1h --max-pause 10", "t,a\n0.5,1\n20,2\n",
                  "input.csv:3: error: the pause before this row passes 19 period boundaries, more than --max-pause "
                  "allows (10); --time-jump SPAN treats such a step as a jump, after which a new period begins",
                  "time,a\n0,\n"},
        // After a step back the latest time is the step's row, not the earlier, later one.
        ErrorCase{"PauseAfterAStepBackCountsFromTheStep", "--time-jump 1h --max-pause 10",
                  "t,a\n100.5,1\n50.5,2\n70,3\n",
                  "input.csv:4: error: the pause before this row passes 19 period boundaries, more than --max-pause "
                  "allows (10); --time-jump SPAN treats such a step as a jump, after which a new period begins",
                  "time,a\n100,\n50,\n"},
        ErrorCase{"PauseOnTheUtcOffsetsClock", "--period 1h --utc-offset +00:30 --max-pause 3", "t,a\n0,1\n13200,2\n",
                  "input.csv:3: error: the pause before this row passes 4 period boundaries, more than --max-pause "
                  "allows (3); --time-jump SPAN treats such a step as a jump, after which a new period begins",
                  "time,a\n-1800,\n"},
        ErrorCase{"PauseOfOneSeries", "--group-by s --max-pause 5", "t,s,a\n0.5,x,1\n0.7,y,2\n5,y,3\n7,x,4\n",
                  "input.csv:5: error: the pause before this row passes 6 period boundaries, more than --max-pause "
                  "allows (5); --time-jump SPAN treats such a step as a jump, after which a new period begins",
                  "s,time,a\nx,0,\ny,0,\ny,1,2\ny,2,2\ny,3,2\ny,4,2\n"},
        // Without a header line there is nothing to decimate, which is no success.
        ErrorCase{"Empty", "", "", "input.csv: error: "s + emptyInput, ""},
        ErrorCase{"EmptyWithoutAHeader", "--no-header", "\r\n",
                  "input.csv: error: the input holds only blank lines: it holds no row to decimate", ""},
        ErrorCase{"ByteOrderMarkAlone", "", "\xEF\xBB\xBF",
                  "input.csv: error: the input holds only a byte-order mark: it needs a header line naming the time "
                  "column and the quantities",
                  ""},
        ErrorCase{"BlankLinesAlone", "", "\xEF\xBB\xBF\r\n",
                  "input.csv: error: the input holds only blank lines: it needs a header line naming the time "
                  "column and the quantities",
                  ""},
        // A CR ends a line, and so does the LF after the text that follows it.
        ErrorCase{
            "CrThenTextThenLfCountedAsLines", "", "t,a\r0,1\n1,x\n",
            R"(input.csv:3:2: error: value "x" of "a" is not a number: leave the column out or give the text to --na)",
            "time,a\n0,\n"},
        ErrorCase{
            "CrThenTextThenLfInAQuotedField", "--columns a", "t,note,a\r0,\"x\ry\nz\",1\n1,,q\n",
            R"(input.csv:5:3: error: value "q" of "a" is not a number: leave the column out or give the text to --na)",
            "time,a\n0,\n"},
        // Only before the header are lines starting with '#' comments.
        ErrorCase{"HashAfterTheHeaderIsData", "", "t,a\n0,1\n# note\n",
                  "input.csv:3:2: error: 1 cell where the header has 2 columns", "time,a\n0,\n"},
        // A compressed format that is not read says so, before reading any of it as text.
        ErrorCase{"ZipArchive", "", "PK\x03\x04\x14\0\0\0\x08\0data.csv"s,
                  "input.csv: error: the input is a zip archive, which is not read: only gzip, zstd, bzip2 and xz are "
                  "decompressed",
                  ""},
        ErrorCase{"LineOverTheRecordLimit", "", "t,a\n1," + std::string(2 << 20, '1') + "\n",
                  "input.csv:2:2: error: a record longer than 1048576 bytes (is a quote never closed?)", "time,a\n"},
        ErrorCase{
            "ValueOfHalfAMillionDigits", "", "t,a\n1," + std::string(500000, '1') + "\n",
            R"(input.csv:2:2: error: value "1111111111111111111111111111111111111111" (first 40 of 500000 bytes) of "a" is out of range)",
            "time,a\n"},
        ErrorCase{"InfiniteTime", "", "t,a\ninf,1\n", R"(input.csv:2:1: error: time "inf" )" + unreadTime, "time,a\n"},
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
                  R"(input.csv:4:1: error: time "5" is not a date and time, as the column's first time is)",
                  "time,a\n2024-05-01T12:00:00Z,\n2024-05-01T12:00:01Z,1\n"},
        ErrorCase{
            "IsoTimeAmongNumbers", "", "t,a\n0,1\n1.5,2\n2024-05-01T12:00:00Z,3\n",
            R"(input.csv:4:1: error: time "2024-05-01T12:00:00Z" is an ISO 8601 date and time in a time column of numbers)",
            "time,a\n0,\n1,1\n"},
        ErrorCase{
            "IsoForcedOnNumbers", "--time-format iso", "t,a\n0,1\n",
            R"(input.csv:2:1: error: time "0" is not a date and time of the forms YYYY-MM-DD or YYYY/MM/DD, optionally with T or a space and HH:MM[:SS[.fraction]], then Z, +HH:MM or nothing; for another form give --time-format PATTERN, such as '%d.%m.%Y %H:%M:%S')",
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
        ErrorCase{
            "BeforeTheClocksEpoch", "", "t,a\n1958-03-29,1\n1601-01-01T00:30:00+01:00,1\n",
            R"(input.csv:3:1: error: time "1601-01-01T00:30:00+01:00" is before 1601-01-01T00:00:00Z, the first time of the clock)",
            "time,a\n1958-03-29T00:00:00Z,\n"},
        ErrorCase{
            "MalformedOffset", "", "t,a\n2024-05-01T12:00:00+2:00,1\n",
            R"(input.csv:2:1: error: time "2024-05-01T12:00:00+2:00" is not a date and time of the forms YYYY-MM-DD or YYYY/MM/DD, optionally with T or a space and HH:MM[:SS[.fraction]], then Z, +HH:MM or nothing)",
            "time,a\n"},
        ErrorCase{"OffsetOutOfRange", "", "t,a\n2024-05-01T12:00:00+24:00,1\n",
                  R"(input.csv:2:1: error: time "2024-05-01T12:00:00+24:00" has a UTC offset outside -23:59 to +23:59)",
                  "time,a\n"},
        ErrorCase{"TenFractionDigits", "", "t,a\n2024-05-01T12:00:00.1234567891Z,1\n",
                  R"(input.csv:2:1: error: time "2024-05-01T12:00:00.1234567891Z" has more than 9 fraction digits)",
                  "time,a\n"},
        ErrorCase{"EmptyIsoTimeAfterAByteOrderMark", "", "\xEF\xBB\xBFtime,a\n2024-05-01T12:00:00Z,1\n,2\n",
                  "input.csv:3:1: error: empty time", "time,a\n2024-05-01T12:00:00Z,\n"},
        ErrorCase{
            "QuotedIsoTimesCrLfAndSemicolons", "",
            "t;a\r\n\"2024-05-01T12:00:00Z\";1\r\n\"2024-05-01T12:00:01.5Z\";2\r\n\"2024-05-01T12:00:02Z\";x\r\n",
            R"(input.csv:4:2: error: value "x" of "a" is not a number: leave the column out or give the text to --na)",
            "time,a\n2024-05-01T12:00:00Z,\n2024-05-01T12:00:01Z,1\n"},
        // Delimiters and decimal commas.
        ErrorCase{"DecimalCommaInACommaSeparatedFile", "--decimal-comma", "t,a\n0,1\n",
                  "input.csv:1: error: --decimal-comma needs a delimiter other than the comma, and the header is "
                  "separated by commas",
                  ""},
        ErrorCase{
            "DecimalPointWithDecimalComma", "--decimal-comma", "t;a\n0;1,5\n1;1.5\n",
            R"(input.csv:3:2: error: value "1.5" of "a" is not a number: leave the column out or give the text to --na)",
            "time,a\n0,\n"},
        ErrorCase{"DecimalPointInATimeWithDecimalComma", "--decimal-comma", "t;a\n0;1,5\n1.5;2\n",
                  R"(input.csv:3:1: error: time "1.5" is not a decimal number)", "time,a\n0,\n"},
        ErrorCase{
            "DecimalCommaWithoutTheOption", "", "t;a\n0;1\n1;1,5\n",
            R"(input.csv:3:2: error: value "1,5" of "a" is not a number: leave the column out or give the text to --na)",
            "time,a\n0,\n"},
        ErrorCase{"ADelimiterTheFileDoesNotUse", "--delimiter ';'", "t,a\n0,1\n",
                  R"(input.csv:2:1: error: time "0,1" )" + unreadTime, "time\n"},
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
            R"(input.csv:1:2: error: quantity name "time" is the name of the output's time column: leave the column out (--exclude) or read the times from it (--time-column))",
            ""},
        ErrorCase{
            "TextInAChosenColumn", "--columns status", "t,a,status\n0,1,OK\n",
            R"(input.csv:2:3: error: value "OK" of "status" is not a number: leave the column out or give the text to --na)",
            "time,status\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DrevaneDecimateTest, NamesStandardInputAsDash)
{
    const Result result = run("-", "t,a\n0,1\n1,x\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "-:3:2: error: value \"x\" of \"a\" is not a number: leave the column out or give the text to --na\n");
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
        UsageCase{"--period 150ns", R"(--period: the period "150ns" is not a whole number of ticks (100 ns))"},
        UsageCase{"--time-jump 1.00000001s",
                  R"(--time-jump: the time-jump span "1.00000001s" is not a whole number of ticks (100 ns))"},
        UsageCase{"--period 1e-999999999999s", R"(the period "1e-999999999999s" is shorter than one tick)"},
        UsageCase{"--period 922337203685.4775808s", R"(the period "922337203685.4775808s" is too long)"},
        UsageCase{"--period 15372286728.0912931min", R"(the period "15372286728.0912931min" is too long)"},
        UsageCase{"--period 1e+9223372036854775808ms", R"(the period "1e+9223372036854775808ms" is too long)"},
        UsageCase{"--period nans", R"(the period "nans" is not a number followed by a unit)"},
        UsageCase{"--period infs", R"(the period "infs" is not a number followed by a unit)"},
        UsageCase{"--max-pause 0", R"(--max-pause: "0" is not a whole number of boundaries from 1)"},
        UsageCase{"--max-pause 1e3", R"(--max-pause: "1e3" is not a whole number of boundaries from 1)"},
        UsageCase{"--policy mean",
                  R"(--policy: "mean" is not one of average, min, max, median, last, count, sum, first, stddev)"},
        UsageCase{"--policy 0", R"(--policy: "0" is not one of)"},
        UsageCase{"--policy min,mean",
                  R"(--policy: "mean" is not one of average, min, max, median, last, count, sum, first, stddev)"},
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
        UsageCase{"--gaps none", R"(--gaps: "none" is not one of repeat, empty)"},
        UsageCase{"--stamp middle", R"(--stamp: "middle" is not one of end, start)"},
        UsageCase{"--output-time date", R"(--output-time: "date" is not one of auto, number, iso)"},
        UsageCase{"--delimiter '|'", R"(--delimiter: "|" is not one of , ; tab space auto)"},
        UsageCase{"--decimal-comma --delimiter , missing.csv",
                  "--decimal-comma: needs a delimiter other than the comma"},
        UsageCase{"--comment ab", R"(--comment: "ab" is not one character other than a quote, a space or a line end)"},
        UsageCase{"--comment '\"'", R"(--comment: """ is not one character)"},
        UsageCase{"--comment ';' --delimiter ';'", "--comment: is the delimiter"},
        UsageCase{"--skip-lines -1", "--skip-lines"}, UsageCase{"--columns a,b,a", R"(--columns: "a" is given twice)"},
        UsageCase{"--columns 'a, \"a\"'", R"(--columns: "a" is given twice)"},
        UsageCase{"--columns '\"x,y'", R"(--columns: ""x,y" has a quote that is never closed)"},
        UsageCase{"--columns '\"x\"y,b'", R"(--columns: ""x"y,b" has text after the closing quote of a name)"},
        UsageCase{"--columns 'a,'", R"(--columns: "a," has an empty name)"},
        UsageCase{"--columns 'a,\"\"'", R"(--columns: "a,""" has an empty name)"},
        UsageCase{"--columns a,,b", R"(--columns: "a,,b" has an empty name)"},
        UsageCase{"--columns ''", R"(--columns: "" has an empty name)"},
        UsageCase{"--time-column 0", R"(--time-column: "0" is not a position: they count from 1)"},
        UsageCase{"--time-column 00", R"(--time-column: "00" is not a position: they count from 1)"},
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
// without a word unless its times are out of order or jump; so are the options that change how
// the results are shown.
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
        AcceptedCase{"HeaderAlone", "-f csv --close-last", "t,a,b\n", "time,a,b\n"},
        AcceptedCase{"HeaderAloneAsLog", "-f log --close-last", "t,a,b\n", ""},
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
        AcceptedCase{"PeriodOfOneTick", "-f csv --close-last --period 100ns --time-unit ns", "t,a\n0,1\n250,2\n",
                     "time,a\n0,\n100,1\n200,1\n300,\n400,2\n"},
        // The period that holds the latest time ends one tick before the last timestamp, which
        // closes it, or at the last timestamp, which nothing after it can close.
        AcceptedCase{"CloseLastOneTickBeforeTheLastTimestamp", "-f csv --close-last --period 500ns --time-unit ns",
                     "t,a\n1844674407370955160900,1\n", "time,a\n1844674407370955160500,\n1844674407370955161000,1\n"},
        AcceptedCase{"CloseLastAtTheLastTimestamp", "-f csv --close-last --period 500ns --time-unit ns",
                     "t,a\n1844674407370955161400,1\n", "time,a\n1844674407370955161000,\n",
                     "drevane-decimate: warning: --close-last skipped: the period that holds the latest time ends at "
                     "the last timestamp\n"},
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
        AcceptedCase{"SpacesTold", "-f csv --close-last", "  t    a  b\n  0  1.5\t 2  \n1 2.5 3\n", layoutsOutput},
        AcceptedCase{"SpacesGiven", "-f csv --close-last --delimiter space", "t a b\n0 \"1.5\" 2\n   \n1\t\t2.5 3\n",
                     layoutsOutput},
        // The header's delimiter, and the chunks, are told past a quote in a comment line.
        AcceptedCase{"CommentsBeforeTheHeader", "-f csv --close-last",
                     "# logger 7, \"north\n#\n\nt;a;b\n0;1.5;2\n1;2.5;3\n", layoutsOutput},
        AcceptedCase{"CommentLinesEverywhere", "-f csv --close-last --comment %",
                     "% unit: V, s\nt,a,b\n0,1.5,2\n%1,9,9\n% \"never closed\n1,2.5,3\n", layoutsOutput},
        AcceptedCase{"LinesSkipped", "-f csv --close-last --skip-lines 2",
                     "Station 7, \"north\nexported;2024\nt,a,b\n0,1.5,2\n1,2.5,3\n", layoutsOutput},
        // The header line goes on past a quoted line end, where the delimiter is.
        AcceptedCase{"QuotedLineEndInTheHeader", "-f csv --close-last", "\"time\nof day\";a;b\n0;1.5;2\n1;2.5;3\n",
                     layoutsOutput},
        // A quote inside an unquoted field is text, and opens nothing for the chunks either.
        AcceptedCase{"QuoteInsideAnUnquotedField", "-f csv --close-last --columns a",
                     "t,note,a\n0,5\" disk,1.5\n1,\"ok\nfine\",2.5\n", "time,a\n0,\n1,1.5\n2,2.5\n"},
        AcceptedCase{"ChosenColumnsAroundText", "-f csv --close-last --columns b,a",
                     "t,a,status,b\n0,1.5,OK,2\n1,2.5,\"lost, again\",3\n", "time,b,a\n0,,\n1,2,1.5\n2,3,2.5\n"},
        // --columns names as the header does: quoted where a name holds a comma or a quote, blanks
        // around a name left out on both sides.
        AcceptedCase{"ChosenNamesQuotedAsInTheHeader", "-f csv --close-last --columns '\"x,y\",\"say \"\"hi\"\"\"'",
                     "t,\"say \"\"hi\"\"\",\"x,y\"\n0,1,2\n", "time,\"x,y\",\"say \"\"hi\"\"\"\n0,,\n1,2,1\n"},
        AcceptedCase{"ChosenNamesWithBlanksAroundThem", "-f csv --close-last --columns 'b, a ,\t\"x,y\" '",
                     "t, a ,\"x,y\",b \n0,1,2,3\n", "time,b,a,\"x,y\"\n0,,,\n1,3,1,2\n"},
        // Each reading option on its own, against what it must give.
        AcceptedCase{"TimeColumnLast", "-f csv --close-last --time-column 3", "a,b,t\n1,2,0\n3,4,1\n",
                     "time,a,b\n0,,\n1,1,2\n2,3,4\n"},
        AcceptedCase{"IsoTimesToldFromTheTimeColumn", "-f csv --close-last --time-column t",
                     "a,t\n5,2024-05-01T12:00:00Z\n6,2024-05-01T12:00:01.5Z\n",
                     "time,a\n2024-05-01T12:00:00Z,\n2024-05-01T12:00:01Z,5\n2024-05-01T12:00:02Z,6\n"},
        AcceptedCase{"NumbersToldFromTheTimeColumn", "-f csv --close-last --time-column 2 --columns a",
                     "day,t,a\n2024-05-01,0.5,1\n2024-05-02,1.5,2\n", "time,a\n0,\n1,1\n2,2\n"},
        AcceptedCase{"DecimalCommaWithPlainTimes", "-f csv --decimal-comma --time-unit ms",
                     "t;a\n500;1,5\n1500;2,5\n2000;3\n", "time,a\n0,\n1000,1.5\n"},
        AcceptedCase{"TimeColumnByName", "-f csv --close-last --time-column time", "a,time\n1,0\n2,1\n",
                     "time,a\n0,\n1,1\n2,2\n"},
        AcceptedCase{"TimeColumnByPosition", "-f csv --close-last --time-column 2 --columns status,a",
                     "a,t,status\n1,0,3\n2,1,4\n", "time,status,a\n0,,\n1,3,1\n2,4,2\n"},
        // ISO times are written back in UTC, whatever zone they were read in.
        AcceptedCase{"IsoTimesInZones", "-f csv --close-last --utc-offset +02:00",
                     "t,a\n2024-05-01 14:00:00.25,1\n2024-05-01T12:00:01.5Z,2\n2024-05-01T13:00:02+0100,3\n",
                     "time,a\n2024-05-01T14:00:00+02:00,\n2024-05-01T14:00:01+02:00,1\n2024-05-01T14:00:02+02:00,2\n"
                     "2024-05-01T14:00:03+02:00,3\n"},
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
        AcceptedCase{"AverageOfASumThatOverflows", "-f csv --close-last",
                     "t,a,b\n0.1,1e308,-1e308\n0.2,1e308,-1e308\n0.3,-1e308,1e308\n0.4,-1e308,1e308\n",
                     "time,a,b\n0,,\n1,0,0\n"},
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
        // A pause of as many boundaries as --max-pause allows, or one that a time jump ends.
        AcceptedCase{"PauseOfTheMostBoundaries", "-f csv --max-pause 3", "t,a\n0.5,1\n1,2\n4,3\n",
                     "time,a\n0,\n1,1\n2,2\n3,2\n"},
        AcceptedCase{"PauseThatIsATimeJump", "-f csv --time-jump 1h --max-pause 10 --close-last",
                     "t,a\n0.5,1\n100000,2\n100005.5,3\n",
                     "time,a\n0,\n100000,\n100001,2\n100002,2\n100003,2\n100004,2\n100005,2\n100006,3\n",
                     jumpWarning(0, 1, 3)},
        AcceptedCase{"RepeatedTimesAreNoJump", "-f csv --time-jump 1s --close-last", "t,a\n1,1\n1,2\n1,3\n2,4\n",
                     "time,a\n1,\n2,2\n3,4\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A pause (0, 3, 5), a row on a boundary (1 after 0.5) and a row back in time (1.5 after 2.5):
// the live rule repeats a result, or leaves a period without items empty; --gaps empty shows
// both as gaps and nothing else.
const std::string pause = "t,a\n0,10\n3,1\n5,2\n";
const std::string rowOnABoundary = "t,a\n0.5,10\n1,1\n3.5,2\n4,3\n";
const std::string rowBackInTime = "t,a\n0,10\n2.5,1\n1.5,7\n5,2\n";
const std::string backInTimeWarning =
    "drevane-decimate: warning: 1 row out of time order, the first at -:4; passed on as they are\n";

INSTANTIATE_TEST_SUITE_P(
    ResultOptions, AcceptsUnusualInput,
    testing::Values(
        AcceptedCase{"GapsRepeatByDefault", "-f csv", pause, "time,a\n0,\n1,10\n2,10\n3,\n4,1\n"},
        AcceptedCase{"GapsRepeat", "-f csv --gaps repeat", pause, "time,a\n0,\n1,10\n2,10\n3,\n4,1\n"},
        AcceptedCase{"GapsEmpty", "-f csv --gaps empty", pause, "time,a\n0,\n1,10\n2,\n3,\n4,1\n"},
        AcceptedCase{"GapsEmptyOfSeveralPolicies", "-f csv --gaps empty --policy min,count,sum", pause,
                     "time,a.min,a.count,a.sum\n0,,,\n1,10,1,10\n2,,,\n3,,,\n4,1,1,1\n"},
        AcceptedCase{"GapsEmptyKeepsTheResultOfARowOnABoundary", "-f csv --gaps empty --policy last,first",
                     rowOnABoundary, "time,a.last,a.first\n0,,\n1,10,10\n2,1,1\n3,,\n"},
        AcceptedCase{"GapsRepeatARowOnABoundary", "-f csv --policy last", rowOnABoundary,
                     "time,a\n0,\n1,10\n2,1\n3,1\n"},
        AcceptedCase{"GapsEmptyWithARowBackInTime", "-f csv --gaps empty", rowBackInTime,
                     "time,a\n0,\n1,10\n2,\n3,4\n4,\n", backInTimeWarning},
        AcceptedCase{"GapsRepeatWithARowBackInTime", "-f csv", rowBackInTime, "time,a\n0,\n1,10\n2,10\n3,4\n4,4\n",
                     backInTimeWarning},
        AcceptedCase{"GapsEmptyAcrossAJump", "-f csv --gaps empty --time-jump 5s --close-last",
                     "t,a\n0.5,1\n1.5,2\n10,3\n13.5,4\n", "time,a\n0,\n1,1\n10,\n11,3\n12,\n13,\n14,4\n",
                     jumpWarning(0, 1, 4)},
        // At the period's start, and without the opening row of each window.
        AcceptedCase{"StampStart", "-f csv --stamp start --close-last", pause,
                     "time,a\n0,10\n1,10\n2,\n3,1\n4,\n5,2\n"},
        AcceptedCase{"StampStartWithEmptyGaps", "-f csv --stamp start --gaps empty", pause,
                     "time,a\n0,10\n1,\n2,\n3,1\n"},
        AcceptedCase{"StampStartOfSeveralPolicies", "-f csv --stamp start --policy max,min --period 2s", pause,
                     "time,a.max,a.min\n0,10,10\n2,1,1\n"},
        AcceptedCase{"StampStartAfterAJump", "-f csv --stamp start --time-jump 2s --close-last",
                     "t,a\n0,1\n1.5,2\n10,3\n10.5,4\n", "time,a\n0,1\n10,3.5\n", jumpWarning(0, 1, 4)},
        AcceptedCase{"StampEnd", "-f csv --stamp end", pause, "time,a\n0,\n1,10\n2,10\n3,\n4,1\n"},
        // Numeric times as counted from 1970, ISO times as numbers.
        AcceptedCase{"NumbersAsIsoTimes", "-f csv --period 1h --output-time iso --close-last",
                     "t,a\n1714600000,1\n1714603600.25,2\n",
                     "time,a\n2024-05-01T21:00:00Z,\n2024-05-01T22:00:00Z,1\n2024-05-01T23:00:00Z,2\n"},
        AcceptedCase{"MillisecondsAsIsoTimes", "-f csv --time-unit ms --period 500ms --output-time iso",
                     "t,a\n1714600000250,1\n1714600000750,2\n",
                     "time,a\n2024-05-01T21:46:40Z,\n2024-05-01T21:46:40.5Z,1\n"},
        AcceptedCase{"IsoTimesAsNumbers", "-f csv --time-unit ms --output-time number --close-last",
                     "t,a\n2024-05-01T12:00:00.25Z,1\n", "time,a\n1714564800000,\n1714564801000,1\n"},
        AcceptedCase{"OutputTimeAuto", "-f csv --output-time auto --close-last", "t,a\n2024-05-01T12:00:00.25Z,1\n",
                     "time,a\n2024-05-01T12:00:00Z,\n2024-05-01T12:00:01Z,1\n"},
        // Days begin at midnight on the --utc-offset clock, which the times are written on; times
        // given in another zone are converted to it.
        AcceptedCase{"DaysOnTheClockEastOfUtc", "-f csv --period 1d --utc-offset +02:00 --close-last",
                     "t,a\n2024-05-01T21:30:00Z,1\n2024-05-02 00:30:00,2\n2024-05-02T04:00:00+01:00,3\n",
                     "time,a\n2024-05-01T00:00:00+02:00,\n2024-05-02T00:00:00+02:00,1\n"
                     "2024-05-03T00:00:00+02:00,2.5\n"},
        AcceptedCase{"DaysOnTheClockWestOfUtcAtTheirStart",
                     "-f csv --period 1d --utc-offset -08:00 --stamp start --close-last",
                     "t,a\n2024-05-01T21:30:00Z,1\n2024-05-02T07:59:59Z,2\n2024-05-02T08:00:00Z,3\n",
                     "time,a\n2024-05-01T00:00:00-08:00,1.5\n2024-05-02T00:00:00-08:00,3\n"},
        AcceptedCase{"DaysOnTheClockAsNumbers", "-f csv --period 1d --utc-offset +02:00 --output-time number",
                     "t,a\n2024-05-01T21:30:00Z,1\n2024-05-01T22:30:00Z,2\n", "time,a\n1714514400,\n1714600800,1\n"},
        AcceptedCase{"HoursOfNumbersOnTheClock", "-f csv --period 1h --utc-offset -05:30 --output-time iso",
                     "t,a\n1714600000,1\n1714603600,2\n",
                     "time,a\n2024-05-01T16:00:00-05:30,\n2024-05-01T17:00:00-05:30,1\n"},
        AcceptedCase{"DayBeforeTheEpochOnTheClock", "-f csv --period 1d --utc-offset +02:00 --close-last",
                     "t,a\n0,1\n3,2\n", "time,a\n-7200,\n79200,1.5\n"},
        AcceptedCase{"DayBeforeTheEpochAsIsoTime",
                     "-f csv --period 1d --utc-offset -02:00 --output-time iso --stamp start --close-last",
                     "t,a\n0,1\n3,2\n", "time,a\n1969-12-31T00:00:00-02:00,1.5\n"},
        // The new reductions, NaN and empty cells left out.
        AcceptedCase{"CountSumFirstAndStandardDeviation", "-f csv --policy count,sum,first,stddev",
                     "t,a,b\n0.1,1,2\n0.2,,2\n0.3,3,2\n0.4,nan,2\n1.5,5,\n2.5,,\n",
                     "time,a.count,a.sum,a.first,a.stddev,b.count,b.sum,b.first,b.stddev\n0,,,,,,,,\n"
                     "1,2,4,1,1.4142135623730951,4,8,2,0\n2,1,5,5,,,,,\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The quantity lines of an item come in hash order, which is the same in every run.
TEST_F(DrevaneDecimateTest, TheLogIsTheSameInEveryRun)
{
    std::string input = "t" + columns(12, "q") + "\n";
    for (int row = 0; row < 20; ++row)
        input += fmt::format("{}{}\n", row * 0.25, columns(12, ""));
    writeFile("input.csv", input);
    const Result first = run("--policy min,max input.csv");
    const Result second = run("--policy min,max input.csv");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(logWithoutTimesAndAddresses(first.out), logWithoutTimesAndAddresses(second.out));
    EXPECT_THAT(first.out, HasSubstr("\tq11: 11"));
}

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
// AddressSanitizer holds freed memory back for a while; that is not the program's doing.
void holdNoFreedMemoryUnderAddressSanitizer()
{
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", fmt::format("{}:quarantine_size_mb=0", sanitizerOptions ? sanitizerOptions : "").c_str(),
             1);
}

TEST_F(DrevaneDecimateTest, PeakMemoryDoesNotGrowWithTheBoundariesOfAPause)
{
    holdNoFreedMemoryUnderAddressSanitizer();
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
    if (checkersMemoryPerThread)
        GTEST_SKIP() << "the checker's memory grows with the threads";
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
        // A busy machine keeps more threads' allocations alive at once: the lesser of two runs.
        const long peak = std::min(peakOn(threads), peakOn(threads));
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
        const pid_t child = start(arguments, unusedInput, nullptr, "stderr");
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
        EXPECT_THAT(readScratchFile("stderr"), StartsWith(fifo + ":3:2: error: value \"x\" of \"a\" is not a number"))
            << threads;
    }
    std::signal(SIGPIPE, previousHandler);
}

// Two threads on a file of narrow rows share its segments, the one that takes the rows decimating
// some: through a long pause, a period of many rows and rows out of order, with one policy and
// several, the output is that of one thread.
TEST_F(DrevaneDecimateTest, TwoThreadsSharingSegmentsWriteWhatOneWrites)
{
    std::string input = "t,a\n";
    for (int row = 0; row < 60'000; ++row)
        input +=
            fmt::format("{},{}\n", 10 + row / 10 + (row >= 30'000 ? 500'000 : 0) - (row % 997 == 0 ? 3 : 0), row % 13);
    // A period of many rows, decimated as its rows come.
    for (int row = 0; row < 40'000; ++row)
        input += fmt::format("{},{}\n", 600'000, row % 7);
    writeFile("narrow.csv", input);
    for (const char* policies : {"average", "count,sum,first,stddev", "min,max,average"}) {
        const std::string arguments = fmt::format("-f csv --period 2s --close-last --policy {} narrow.csv", policies);
        const Result one = run("--threads 1 " + arguments);
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char* chunks : {"", "--chunk-bytes 4096"}) {
            const Result two = run(fmt::format("--threads 2 {} {}", chunks, arguments));
            EXPECT_EQ(two.status, 0) << policies << " " << chunks << ": " << two.err;
            EXPECT_EQ(two.out, one.out) << policies << " " << chunks;
            EXPECT_EQ(two.err, one.err) << policies << " " << chunks;
        }
    }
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

// `lines` blank lines between two rows, compressed as they are made, a mebibyte at a time.
std::string zstdOfBlankLines(std::size_t lines)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    std::string out;
    std::string buffer(ZSTD_CStreamOutSize(), '\0');
    const auto compress = [&](std::string_view text, ZSTD_EndDirective directive) {
        ZSTD_inBuffer in{text.data(), text.size(), 0};
        for (bool done = false; !done;) {
            ZSTD_outBuffer outBuffer{buffer.data(), buffer.size(), 0};
            const std::size_t left = ZSTD_compressStream2(context, &outBuffer, &in, directive);
            EXPECT_FALSE(ZSTD_isError(left));
            out.append(buffer.data(), outBuffer.pos);
            done = directive == ZSTD_e_end ? left == 0 : in.pos == in.size;
        }
    };
    compress("t,a\n0,1\n", ZSTD_e_continue);
    const std::string blank(1 << 20, '\n');
    for (std::size_t written = 0; written < lines; written += blank.size())
        compress(std::string_view(blank).substr(0, std::min(blank.size(), lines - written)), ZSTD_e_continue);
    compress("1,2\n", ZSTD_e_end);
    ZSTD_freeCCtx(context);
    return out;
}

// A gibibyte of blank lines from a few kilobytes is read through, in the memory of a few lines.
TEST_F(DrevaneDecimateTest, ADecompressionBombStaysFlatInMemory)
{
    holdNoFreedMemoryUnderAddressSanitizer();
    const std::string bomb = zstdOfBlankLines(std::size_t{1} << 30);
    const std::string few = zstdOfBlankLines(1000);
    for (const char* threads : {"1", "4"}) {
        const std::vector<std::string> arguments{"-f", "csv", "--threads", threads, "-o", "/dev/null", "-"};
        const long small = peakKilobytesOf(arguments, few);
        const long large = peakKilobytesOf(arguments, bomb);
        ASSERT_GT(small, 0) << threads;
        ASSERT_GT(large, 0) << threads;
        EXPECT_LT(large - small, 16 * 1024) << threads;
    }
}

// The sanitizers' shadow memory and redzones are not the program's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A period that never ends before the input does: every row of it waits in the decimator, and
// costs at most 125 bytes for one quantity and 12 for each further one.
TEST_F(DrevaneDecimateTest, EachRowOfAnOpenPeriodCostsLittleMemory)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizers' memory is not the program's";
    constexpr unsigned rows = 400'000;
    for (const unsigned quantities : {1U, 3U}) {
        std::string header = "t";
        std::string values;
        for (unsigned quantity = 0; quantity < quantities; ++quantity) {
            header += fmt::format(",q{}", quantity);
            values += fmt::format(",{}", quantity + 1);
        }
        std::string input = header + "\n";
        for (unsigned row = 0; row < rows; ++row)
            input += fmt::format("{}.{:06}{}\n", row / 1'000'000, row % 1'000'000, values);
        const std::vector<std::string> arguments{"-f", "csv", "--period", "1d", "-o", "/dev/null", "-"};
        const long small = peakKilobytesOf(arguments, header + "\n0" + values + "\n");
        const long large = peakKilobytesOf(arguments, input);
        ASSERT_GT(small, 0) << quantities;
        ASSERT_GT(large, 0) << quantities;
        const double bytesPerRow = static_cast<double>(large - small) * 1024 / rows;
        EXPECT_LE(bytesPerRow, 125 + 12 * (quantities - 1)) << quantities << " quantities";
    }
}

class RefusesAnOutputOntoTheInput : public DrevaneDecimateTest, public testing::WithParamInterface<UsageCase> {};

// Whatever path or link names the input, writing onto it is refused before any file is opened
// for writing: the input and every other file stay as they were, and no file is made.
TEST_P(RefusesAnOutputOntoTheInput, BeforeAnythingIsWritten)
{
    const std::string recording = "t,a\n0.5,1\n1.5,2\n";
    writeFile("run.csv", recording);
    writeFile("run.png", recording);
    fs::create_symlink("run.csv", scratchPath("link.csv"));
    fs::create_symlink("run.png", scratchPath("link.png"));
    fs::create_symlink("sub/../run.csv", scratchPath("winding.csv"));
    fs::create_directory(scratchPath("sub"));
    fs::create_hard_link(scratchPath("run.csv"), scratchPath("hard.csv"));
    fs::create_symlink("missing.png", scratchPath("dangling"));

    const Result result = run(GetParam().arguments, recording);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, fmt::format("drevane-decimate: error: {}\n", GetParam().message));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readScratchFile("run.csv"), recording);
    EXPECT_EQ(readScratchFile("run.png"), recording);
    EXPECT_EQ(readScratchFile("stdin"), recording);
    for (const char* made : {"missing.png", "new.png", "out.svg"})
        EXPECT_FALSE(fs::exists(scratchPath(made))) << made;
}

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, RefusesAnOutputOntoTheInput,
    testing::Values(
        UsageCase{"-f csv -o run.csv run.csv",
                  "-o run.csv is the same file as the input run.csv: writing it would destroy the input"},
        UsageCase{"-f csv -o link.csv run.csv",
                  "-o link.csv is the same file as the input run.csv: writing it would destroy the input"},
        UsageCase{"-f csv -o run.csv winding.csv",
                  "-o run.csv is the same file as the input winding.csv: writing it would destroy the input"},
        UsageCase{"-f csv -o hard.csv run.csv",
                  "-o hard.csv is the same file as the input run.csv: writing it would destroy the input"},
        UsageCase{"-o /dev/null --plot run.png run.png",
                  "--plot run.png is the same file as the input run.png: writing it would destroy the input"},
        UsageCase{"-o /dev/null --plot link.png run.png",
                  "--plot link.png is the same file as the input run.png: writing it would destroy the input"},
        // A file that does not exist yet becomes the input once the picture makes it.
        UsageCase{"-o /dev/null --plot new.png new.png",
                  "--plot new.png is the same file as the input new.png: writing it would destroy the input"},
        // Standard input and output are compared when they are files.
        UsageCase{"-f csv -o stdin -",
                  "-o stdin is the same file as standard input: writing it would destroy the input"},
        UsageCase{"-f csv stdout",
                  "standard output is the same file as the input stdout: writing it would destroy the input"},
        // The outputs with each other, also where a link leads to a file not made yet.
        UsageCase{"-o out.svg --plot out.svg run.csv",
                  "-o out.svg and --plot out.svg are the same file: one output would overwrite the other"},
        UsageCase{"-o dangling --plot missing.png run.csv",
                  "-o dangling and --plot missing.png are the same file: one output would overwrite the other"},
        UsageCase{"-o dangling --plot ./sub/../missing.png",
                  "-o dangling and --plot ./sub/../missing.png are the same file: one output would overwrite the "
                  "other"}));

struct LiveCase {
    const char* name;
    std::vector<std::string> arguments;
    // What the output shows while the input is still open, ending as it does.
    const char* output;
    const char* ending;
    // What has been written so far; a logger's output may stop in the middle of a line.
    const char* rows = "t,a\n0.5,1\n1.5,2\n2.5,3\n";

    friend void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.name; }
};

class ShowsResultsOfAStreamStillOpen : public DrevaneDecimateTest, public testing::WithParamInterface<LiveCase> {};

// A recording that is still being written: the periods its rows have closed are in the output
// before the input ends, on every way of reading it (the rows are handed on before a read that
// waits, and the output is written out between batches).
TEST_P(ShowsResultsOfAStreamStillOpen, BeforeTheInputEnds)
{
    int input = -1;
    int output = -1;
    const pid_t child = start(GetParam().arguments, input, &output);
    ASSERT_GT(child, 0);
    const std::string rows = GetParam().rows;
    ASSERT_EQ(::write(input, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    const std::string shown = readUntil(output, GetParam().ending, 30);
    ::close(input);
    readUntil(output, "\x04", 30); // to the end
    ::close(output);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    if (std::string(GetParam().arguments[1]) == "log")
        EXPECT_EQ(normalisedLog(shown), GetParam().output);
    else
        EXPECT_EQ(shown, GetParam().output);
}

constexpr char liveLog[] = "[TIME] [drevane] [info] item from source 0xADDR1 with timestamp 0s\n"
                           "[TIME] [drevane] [info] item from source 0xADDR1 with timestamp 1s\n"
                           "[TIME] [drevane] [info] \ta: 1\n"
                           "[TIME] [drevane] [info] item from source 0xADDR1 with timestamp 2s\n"
                           "[TIME] [drevane] [info] \ta: 2\n";

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimateTest, ShowsResultsOfAStreamStillOpen,
    testing::Values(
        LiveCase{"OneReadingThread", {"-f", "csv", "--threads", "1", "-"}, "time,a\n0,\n1,1\n2,2\n", "2,2\n"},
        LiveCase{"OneReadingThreadWithinALine",
                 {"-f", "csv", "--threads", "1", "-"},
                 "time,a\n0,\n1,1\n2,2\n",
                 "2,2\n",
                 "t,a\n0.5,1\n1.5,2\n2.5,3\n3.5,"},
        LiveCase{"Groups",
                 {"-f", "csv", "--group-by", "k", "-"},
                 "k,time,a\nx,0,\nx,1,1\nx,2,2\n",
                 "x,2,2\n",
                 "t,k,a\n0.5,x,1\n1.5,x,2\n2.5,x,3\n"},
        LiveCase{"OnePipelineOfALog", {"-f", "log", "--threads", "4", "--time-jump", "1min", "-"}, liveLog, "a: 2\n"},
        LiveCase{
            "Segments", {"-f", "csv", "--threads", "4", "--chunk-bytes", "8", "-"}, "time,a\n0,\n1,1\n2,2\n", "2,2\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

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
