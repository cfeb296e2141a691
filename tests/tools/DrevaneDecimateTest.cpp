// drevane-decimate as a user runs it: the real program in a scratch folder, its standard output,
// standard error and exit status.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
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

    // Starts the program in the scratch folder with `arguments`, its standard input the read
    // end of a pipe whose write end `input` receives, its output thrown away.
    pid_t start(const std::vector<std::string>& arguments, int& input) const
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return -1;
        const std::string stdinPath = (m_dir / "stdin").string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(ends[0], STDIN_FILENO);
            ::close(ends[0]);
            ::close(ends[1]);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(DREVANE_DECIMATE_PROGRAM)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            if (::chdir(m_dir.c_str()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[0]);
        input = ends[1];
        return child;
    }

    // Runs the program with `input` and returns its own peak memory in kilobytes, or -1 when it
    // did not exit with status 0.
    long peakKilobytesOf(const std::vector<std::string>& arguments, const std::string& input) const
    {
        int pipeIn = -1;
        const pid_t child = start(arguments, pipeIn);
        if (child < 0)
            return -1;
        const bool written = ::write(pipeIn, input.data(), input.size()) == static_cast<ssize_t>(input.size());
        ::close(pipeIn);
        int status = 0;
        rusage usage{};
        if (::wait4(child, &status, 0, &usage) != child || !written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        return usage.ru_maxrss;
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

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const GoldenCase& c, std::ostream* out) { *out << '"' << c.golden << '"'; }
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

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

class ReportsBadInput : public DrevaneDecimateTest, public testing::WithParamInterface<ErrorCase> {};

// A bad input ends the run with status 2 and one message that names the place. What was written
// before it is there, in whole lines.
TEST_P(ReportsBadInput, AtItsLineAndColumn)
{
    writeFile("input.csv", GetParam().input);
    // However many threads read it, in chunks whose edges fall anywhere.
    for (const char* reading : {"--threads 1", "", "--threads 2 --chunk-bytes 1", "--threads 3 --chunk-bytes 7"}) {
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
            "time,a\n"}),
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
    testing::Values(UsageCase{"--period 0s", R"(--period: the period "0s" is zero)"},
                    UsageCase{"-p -1s", R"(--period: the period "-1s" is negative)"},
                    UsageCase{"--period 10", "--period: the period \"10\" is not a number followed by a unit"},
                    UsageCase{"--period 1e30s", R"(--period: the period "1e30s" is too long)"},
                    UsageCase{"--period 10ns", R"(--period: the period "10ns" is shorter than one tick (100 ns))"},
                    UsageCase{"--period 49ns", R"(--period: the period "49ns" is shorter than one tick (100 ns))"},
                    UsageCase{"--period 1e-999999999999s", R"(the period "1e-999999999999s" is shorter than one tick)"},
                    UsageCase{"--period 922337203685.4775808s", R"(the period "922337203685.4775808s" is too long)"},
                    UsageCase{"--period 15372286728.0912931min", R"(the period "15372286728.0912931min" is too long)"},
                    UsageCase{"--period 1e+9223372036854775808ms",
                              R"(the period "1e+9223372036854775808ms" is too long)"},
                    UsageCase{"--period nans", R"(the period "nans" is not a number followed by a unit)"},
                    UsageCase{"--period infs", R"(the period "infs" is not a number followed by a unit)"},
                    UsageCase{"--policy mean", R"(--policy: "mean" is not one of average, min, max, median, last)"},
                    UsageCase{"--policy 0", R"(--policy: "0" is not one of)"},
                    UsageCase{"-f xml", R"(--format: "xml" is not one of log, csv)"},
                    UsageCase{"--time-unit h", R"(--time-unit: "h" is not one of ns, us, ms, s)"},
                    UsageCase{"--bogus", "--bogus"}, UsageCase{"a.csv b.csv", "b.csv"},
                    UsageCase{"missing.csv", "missing.csv: error: cannot open: No such file or directory"},
                    UsageCase{".", ".: error: cannot open: Is a directory"}));

struct AcceptedCase {
    const char* name;
    const char* arguments;
    std::string input;
    std::string output;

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

class AcceptsUnusualInput : public DrevaneDecimateTest, public testing::WithParamInterface<AcceptedCase> {};

// Input that is empty, at the edges of the ranges or merely odd is decimated without a word.
TEST_P(AcceptsUnusualInput, WithItsDocumentedOutput)
{
    const Result result = run(fmt::format("{} -", GetParam().arguments), GetParam().input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().output);
    EXPECT_EQ(result.err, "");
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
                     "time,a\n0,\n922337203685.4775807,1\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DrevaneDecimateTest, CloseLastSkipsAPeriodThatEndsAtTheLastTimestamp)
{
    const Result result = run("-f csv --close-last -", "t,a\n1844674407370.9551615,1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "time,a\n1844674407370,\n");
    EXPECT_THAT(result.err, HasSubstr("--close-last skipped"));
}

// A pause of many periods gives one result per boundary passed, each written as it is made, so
// the program's peak memory stays where a small input leaves it.
TEST_F(DrevaneDecimateTest, PeakMemoryDoesNotGrowWithTheBoundariesOfAPause)
{
    // AddressSanitizer holds freed memory back for a while; that is not the program's doing.
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", fmt::format("{}:quarantine_size_mb=0", sanitizerOptions ? sanitizerOptions : "").c_str(),
             1);
    const std::vector<std::string> arguments{"-f", "csv", "--period", "100ns", "-o", "/dev/null", "-"};
    const long small = peakKilobytesOf(arguments, "t,a\n0,1\n0.0000002,2\n");
    const long large = peakKilobytesOf(arguments, "t,a\n0,1\n0.2,2\n"); // 2 million boundaries
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large - small, 32 * 1024);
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
