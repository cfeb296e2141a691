// drevane-decimate as a user runs it: the real program in a scratch folder, its standard output,
// standard error and exit status.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

const fs::path dataDir = DREVANE_DECIMATE_DATA;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class DrevaneDecimateTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string scratch = (fs::path(testing::TempDir()) / "drevane-decimate-XXXXXX").string();
        ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
        m_dir = scratch;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void writeFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << content;
    }

    std::string readScratchFile(const std::string& name) const { return readFile(m_dir / name); }

    // Runs the program in the scratch folder with `arguments` (shell words) and `input` on its
    // standard input.
    Result run(const std::string& arguments, const std::string& input = {}) const
    {
        writeFile("stdin", input);
        const std::string command = fmt::format("cd '{}' && '{}' {} <stdin >stdout 2>stderr", m_dir.string(),
                                                DREVANE_DECIMATE_PROGRAM, arguments);
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readScratchFile("stdout"), readScratchFile("stderr")};
    }

private:
    fs::path m_dir;
};

// The logging sink's lines with what varies from run to run made fixed: the time of the line,
// the source's address and the order of an item's quantity lines (a hash order).
std::string normalisedLog(const std::string& log)
{
    static const std::regex lineTime(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )");
    static const std::regex address("0x[0-9a-f]+");
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(std::regex_replace(line, lineTime, "[TIME] "), address, "0xADDR"));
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

struct GoldenCase {
    const char* arguments;
    const char* golden;
};

class MatchesGolden : public DrevaneDecimateTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(MatchesGolden, OnTheSmallRecording)
{
    const fs::path input = dataDir / "small.csv";
    const Result result = run(fmt::format("{} '{}'", GetParam().arguments, input.string()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, fmt::format(outOfOrderWarning, input.string()));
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
                                         GoldenCase{"-f csv --close-last", "small.close-last.csv"}));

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
};

class ReportsBadInput : public DrevaneDecimateTest, public testing::WithParamInterface<ErrorCase> {};

// A bad input ends the run with status 2 and one message that names the place. What was written
// before it is there, in whole lines.
TEST_P(ReportsBadInput, AtItsLineAndColumn)
{
    writeFile("input.csv", GetParam().input);
    const Result result = run(fmt::format("-f csv {} input.csv", GetParam().arguments));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, std::string(GetParam().message) + "\n");
    EXPECT_EQ(result.out, GetParam().outputBefore);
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
                  R"(input.csv:2:2: error: value "x\x0d\x0ay" of "a" is not a number)", "time,a\n"}),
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
    testing::Values(UsageCase{"--period 0s", R"(--period: the period "0s" is zero)"},
                    UsageCase{"-p -1s", R"(--period: the period "-1s" is negative)"},
                    UsageCase{"--period 10", "--period: the period \"10\" is not a number followed by a unit"},
                    UsageCase{"--period 1e30s", R"(--period: the period "1e30s" is too long)"},
                    UsageCase{"--period 10ns", R"(--period: the period "10ns" is shorter than one tick (100 ns))"},
                    UsageCase{"--policy mean", R"(--policy: "mean" is not one of average, min, max, median, last)"},
                    UsageCase{"--policy 0", R"(--policy: "0" is not one of)"},
                    UsageCase{"-f xml", R"(--format: "xml" is not one of log, csv)"},
                    UsageCase{"--time-unit h", R"(--time-unit: "h" is not one of ns, us, ms, s)"},
                    UsageCase{"--bogus", "--bogus"}, UsageCase{"a.csv b.csv", "b.csv"},
                    UsageCase{"missing.csv", "missing.csv: error: cannot open: No such file or directory"},
                    UsageCase{".", ".: error: cannot open: Is a directory"}));

struct EmptyInputCase {
    std::string input;
    const char* format;
    const char* output;
};

class AcceptsEmptyInput : public DrevaneDecimateTest, public testing::WithParamInterface<EmptyInputCase> {};

TEST_P(AcceptsEmptyInput, WithTheHeaderAloneOrNothing)
{
    const Result result = run(fmt::format("-f {} --close-last -", GetParam().format), GetParam().input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().output);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(DrevaneDecimateTest, AcceptsEmptyInput,
                         testing::Values(EmptyInputCase{"", "csv", "time\n"}, EmptyInputCase{"", "log", ""},
                                         EmptyInputCase{"\xEF\xBB\xBF\r\n\r\n", "csv", "time\n"},
                                         EmptyInputCase{"t,a,b\n", "csv", "time,a,b\n"},
                                         EmptyInputCase{"t,a,b\n", "log", ""}));

TEST_F(DrevaneDecimateTest, CloseLastSkipsAPeriodThatEndsAtTheLastTimestamp)
{
    const Result result = run("-f csv --close-last -", "t,a\n1844674407370.9551615,1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "time,a\n1844674407370,\n");
    EXPECT_THAT(result.err, HasSubstr("--close-last skipped"));
}

TEST_F(DrevaneDecimateTest, DecimatesTheDemoSignalWithoutArguments)
{
    const Result log = run("");
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(log.err, "");
    EXPECT_THAT(normalisedLog(log.out), StartsWith("[TIME] [drevane] [info] item from source 0xADDR with timestamp 0s\n"
                                                   "[TIME] [drevane] [info] item from source 0xADDR with timestamp 1s\n"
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
    EXPECT_THAT(help.out, HasSubstr("Examples:"));
    EXPECT_THAT(run("--version").out, StartsWith("drevane-decimate "));
}

} // namespace
