/*
 * Turns the program's arguments into one set of options, or into an exit status when there is
 * nothing to run. CLI11 matches the arguments and runs a validator on each text given; many
 * options are first stored as plain text. Checks that involve two options follow once all
 * arguments are read, and after them the stored texts are parsed a second time into their final
 * values. That second pass does not test for errors, so it relies on the validators and on
 * defaults that those validators would accept.
 */
#include "app/CommandLine.h"

#include "app/NameList.h"

#include "pipeline/PolicyList.h"
#include "plot/PlotFile.h"
#include "text/DecimalTicks.h"
#include "text/IsoTime.h"
#include "text/PeriodParsing.h"
#include "text/TimePattern.h"
#include "text/TimeUnits.h"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include <sched.h>

namespace quorvel::drevane::decimate {
namespace {

// CLI11 prints this above the list of options in the help.
constexpr char description[] =
    "Decimates a recorded measurement by exactly the rules of the live pipeline of DrevaneLibrary:\n"
    "consecutive periods of fixed length, aligned to whole multiples of the period, each one\n"
    "reduced per quantity by the policy (NaN and missing values left out), one result at each\n"
    "period boundary. The log format shows the logging sink's lines; csv writes one row per result.";

// Printed below the options in the help. The names, limits and defaults in it are written out by
// hand, so a change to a table, a validator or a default in the code below has to be repeated
// here.
constexpr char footer[] = R"(
Input: CSV with a header line naming the time column (any name) and the quantities, then
one row per time. The time is either a non-negative decimal number in --time-unit,
converted exactly and rounded to the nearest 100 ns tick (ties away from zero), or a date
and time: ISO 8601, YYYY-MM-DD or YYYY/MM/DD, alone (midnight) or with T or a space and
HH:MM or HH:MM:SS, up to 9 fraction digits, then Z, +HH:MM, +HHMM or nothing (then
--utc-offset tells the clock); other forms by --time-format PATTERN, such as '%m/%d/%Y',
'%d.%m.%Y %H:%M', '%Y%m%d' or '%j %H%M' (what a pattern leaves out is 1900-01-01 00:00).
--time-column date,time reads a date and a time of day from two columns. Each value is a
decimal number, inf, -inf, nan, or a missing value: an empty cell, NA, N/A, n/a, #N/A,
null, NULL, None, NaN, - or a text given to --na (-999 there matches -999.0 too). Fields
are separated by commas, semicolons or tabs, as the header line shows; CRLF line ends, a
UTF-8 byte-order mark and double-quoted fields are accepted, and names that are not UTF-8
are read as Latin-1 (Windows-1252). A row may lack or add cells past the last column read.
gzip and zstd input is decompressed as it is read, whatever the file is called.

Without --columns, a column whose cells in the first rows (up to 1000) are text or missing,
with no number among them, is left out, and a note names it; --exclude leaves out others.
Text in a column that is read is an error at its place. --no-header reads a file whose
first line is a row: its columns are named by their positions (2, 3, ...).

Without --time-jump, rows out of time order are passed on as they are, with a warning; an
input with more rows out of order than in order (newest first, or series one after another)
ends with status 2 after its output. --sort holds every row in memory and sorts them by time
first; --group-by COLUMN decimates the rows of each value of COLUMN apart (a place, a sensor),
with that value as the csv output's first column, as a host runs one set of decimators per
stream.

Dates and times count 100 ns ticks from 1601-01-01T00:00:00Z, the host clock's epoch, and
periods are aligned to whole multiples of the period from there (numeric times from 0) on
the --utc-offset clock, so a day starts at that clock's midnight (UTC by default) and a week
(7d) on Monday. With dates the csv format writes times on that clock
(2024-05-01T12:00:01.5Z, or 2024-05-01T14:00:01.5+02:00); the log format shows the host's
timestamps.

The csv writes each result at its period's end (--stamp start: at its start, without the
window's opening row). At each boundary a pause passes it repeats the result before it, as
the live pipeline does; --gaps empty writes those, and periods without rows, as empty cells.

A period is emitted once an input time lies after its end, so the period that holds the
latest time stays open at the end of the input unless --close-last is given.

Several policies (--policy min,max,average) decimate the one input side by side, one
decimator each. The csv format then names its columns QUANTITY.POLICY, the policies of a
quantity next to each other in the order given; a row is written once every decimator has
reached its time, so the rows of one long gap are held until the last decimator has passed
it. The log format shows each decimator's items as they are made.

--time-jump SPAN reports a row earlier than the latest row, or later than it by more than
SPAN, to the decimators as a live clock reports a jump (non-monotonic or discontinuous): each
drops what it holds and begins a new period at that row, which is then the latest row. The
rows before and after a jump are thus never reduced together; a warning counts the jumps.

--plot FILE.png (or FILE.svg, FILE.pdf) also draws the decimation: one panel per quantity (at
most 12; --columns chooses), stacked over one time axis, each at least 110 pixels high (a
picture too low for its panels is drawn taller, with a note). Each period shows as a light band
from its minimum to its maximum, drawn by two more decimators of the same period, with each
policy's result as a line on top (min and max thinner, beneath a translucent coat of the band;
count, sum and stddev on an axis of their own, on the right);
a period without a value leaves a gap. Times are labelled as the csv writes them: in the input's
unit, or as dates and times on the --utc-offset clock. When there are more periods than about
twice the picture's width, neighbouring periods share a column, whose band and lines span all
of their values, so memory stays bounded by the picture. The file is checked before any input
is read; a wrong ending or an unwritable place is exit status 2.

A pause of more period boundaries than --max-pause stops the run at the row after it; with
--time-jump such a step is a jump instead. An input without a header line, a NUL byte, and
a period that is not a whole number of 100 ns ticks are refused. -o, --plot or standard output
that is the input file (by device and inode), or -o and --plot naming one file, are refused
before anything is written.

Exit status: 0 done; 2 a wrong command line or input, reported as FILE:LINE:COLUMN
(COLUMN counts CSV columns from 1); 1 the output could not be written, or another failure.

Examples:
  drevane-decimate                                 decimate the built-in demo signal
  drevane-decimate --period 500ms --policy max run.csv
  drevane-decimate -f csv --policy min,max,average --time-jump 10s run.csv
  drevane-decimate -f csv --time-unit ms -o thinned.csv - < run.csv
  drevane-decimate -f csv --period 1min --columns voltage,temperature logger.csv.gz
  drevane-decimate -f csv --period 1d --utc-offset +02:00 --time-format iso logger.csv
  drevane-decimate -f csv --delimiter ';' --decimal-comma --time-column Zeit export.csv
  drevane-decimate -f csv --time-column 3 --delimiter tab scope.tsv
  drevane-decimate -f csv --period 1d --na -999 --group-by station weather.csv
  drevane-decimate -o /dev/null --period 10ms --policy min,max,average --plot run.png run.csv
)";

// The keys of these tables are the exact words accepted on the command line, in this case only:
// "CSV" is refused.
const std::map<std::string, OutputFormat> formats{{"log", OutputFormat::Log}, {"csv", OutputFormat::Csv}};
// Serves both --time-format and --output-time. "auto" is an entry without a value, so that the
// lookup after parsing needs no special case for it.
const std::map<std::string, std::optional<TimeFormat>> timeFormats{
    {"auto", std::nullopt}, {"number", TimeFormat::Number}, {"iso", TimeFormat::Iso}};
const std::map<std::string, GapDisplay> gapDisplays{{"repeat", GapDisplay::Repeat}, {"empty", GapDisplay::Empty}};
const std::map<std::string, ResultStamp> resultStamps{{"end", ResultStamp::End}, {"start", ResultStamp::Start}};
// The tab and the space go by words, as they are awkward to type as arguments. "space" stands for
// the dialect's marker for runs of blanks, not for a single space character.
const std::map<std::string, std::optional<char>> delimiters{
    {"auto", std::nullopt}, {",", ','}, {";", ';'}, {"tab", '\t'}, {"space", CsvDialect::spaceRuns}};

// Leaves out the units that do not suit a time column. The list of names shown in the refusal is
// passed separately where --time-unit is declared, so the two must be kept in step.
std::map<std::string, TimeUnit> timeColumnUnits()
{
    std::map<std::string, TimeUnit> units;
    for (const TimeUnitDefinition& unit : timeUnits) {
        if (unit.suitsTimeColumn())
            units.emplace(unit.name, unit.unit);
    }
    return units;
}

// Builds the refusal text shared by the validators below. To CLI11 an empty string from a
// validator means that the text is accepted, and any other string is the error message.
std::string notOneOf(const std::string& text, const std::string& names)
{
    return "\"" + text + "\" is not one of " + names;
}

// Turns one of the names into its enumerator's number, which CLI11 then stores; anything else
// is refused with the list of names.
template <typename Enum> CLI::Validator oneOf(const std::map<std::string, Enum>& choices, const std::string& names)
{
    // The lambda holds its own copy of the map, because the validator runs during parsing, long
    // after a temporary such as the result of timeColumnUnits() is gone.
    return CLI::Validator(
        [choices, names](std::string& text) {
            const auto choice = choices.find(text);
            if (choice == choices.end())
                return notOneOf(text, names);
            // The text is rewritten in place, which is why this validator takes a non-const
            // reference and is attached with transform instead of check.
            text = std::to_string(static_cast<int>(choice->second));
            return std::string();
        },
        "");
}

// Refuses anything but one of the names, which stays as it is.
template <typename Value> CLI::Validator nameOf(const std::map<std::string, Value>& choices, const std::string& names)
{
    // Used where the option is stored as a string and looked up in the same table after parsing:
    // the name has to survive for that lookup, and having passed here it is certain to be found.
    return CLI::Validator(
        [choices, names](const std::string& text) {
            return choices.count(text) != 0 ? std::string() : notOneOf(text, names);
        },
        "");
}

CLI::Validator utcOffsetValidator()
{
    // Only the verdict is used here and the offset is dropped; parseCommandLine parses the same
    // text again for its value.
    return CLI::Validator(
        [](const std::string& text) {
            const Parsed<int> offset = parseUtcOffset(text);
            return offset.ok() ? std::string() : "\"" + text + "\" " + std::string(offset.error);
        },
        "");
}

CLI::Validator timeFormatValidator()
{
    return CLI::Validator(
        [](const std::string& text) {
            // The fixed names are tried first, then the text must at least look like a pattern.
            // Only a text that does is compiled, so a misspelt "isso" gets the list of names
            // rather than a complaint about a pattern.
            if (timeFormats.count(text) != 0)
                return std::string();
            if (!TimePattern::isPattern(text))
                return notOneOf(text, "auto, number, iso") +
                       ", nor a pattern of % directives (such as '%d.%m.%Y %H:%M')";
            // The compiled pattern is thrown away; this run is for the error text alone.
            std::string error;
            return TimePattern::compile(text, error) ? std::string() : "the pattern \"" + text + "\" " + error;
        },
        "");
}

// One column, or two with a comma between (a date and a time of day), each a name or a position.
CLI::Validator timeColumnValidator()
{
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            if (text.empty())
                return "the column is empty: give a header name or a position from 1";
            const std::size_t comma = text.find(',');
            for (const std::string& column :
                 {text.substr(0, comma), comma == std::string::npos ? std::string("1") : text.substr(comma + 1)}) {
                const std::string_view name = trimBlanks(column);
                // Has to come before the test for zeros, which an empty name would also meet and
                // then get the wrong message.
                if (name.empty())
                    return "\"" + text + "\" has an empty column: give a header name or a position from 1";
                // True when nothing but zeros is found, so "0" and "00" are refused while "10" and
                // "0a" pass. Whether a name or position exists in the input cannot be told yet.
                if (name.find_first_not_of('0') == std::string::npos)
                    return "\"" + std::string(name) + "\" is not a position: they count from 1";
            }
            return {};
        },
        "");
}

// One character that can start a line outside a quoted field.
CLI::Validator commentValidator()
{
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            // The size counts bytes, so a character that takes several bytes in UTF-8 is refused
            // too, as is an empty text.
            if (text.size() != 1 || text == "\"" || text == "\n" || text == "\r" || text == " " || text == "\t")
                return "\"" + text + "\" is not one character other than a quote, a space or a line end";
            return {};
        },
        "");
}

// The names of a list such as --columns, written as a CSV header line writes them.
std::vector<std::string> listedNames(const std::string& option, const std::string& list)
{
    // Throws an error of CLI11's own kind, so call this inside the try block of parseCommandLine,
    // where it is reported under the option's name like any other refusal.
    NameList names = parseNameList(list);
    if (!names.error.empty())
        throw CLI::ValidationError(option, names.error);
    // The move is spelled out because a member of a local object is not moved from implicitly on
    // return; without it the list would be copied.
    return std::move(names.names);
}

// `what` names the span in the message: "the period", "the time-jump span".
CLI::Validator spanValidator(const std::string& what)
{
    // The lambda keeps a copy of the noun, as the argument is gone by the time the validator runs.
    // The parsed span itself is dropped and read again after parsing.
    return CLI::Validator(
        [what](const std::string& text) {
            const Parsed<long long> span = parsePeriod(text);
            return span.ok() ? std::string() : what + " \"" + text + "\" " + std::string(span.error);
        },
        "");
}

CLI::Validator boundaryCountValidator()
{
    return CLI::Validator(
        [](const std::string& text) {
            // from_chars takes no blanks and no plus sign, and no minus for an unsigned type. It
            // stops at the first character that does not fit, so the comparison of `end` is what
            // refuses "10k"; a number beyond 64 bits comes back as an error.
            std::uint64_t count = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || count == 0)
                return "\"" + text + "\" is not a whole number of boundaries from 1";
            return std::string();
        },
        "");
}

CLI::Validator policyListValidator()
{
    return CLI::Validator(
        [](const std::string& text) {
            // The parser's message is the verdict: it stays empty for a list that is accepted. The
            // policies themselves are built again after parsing.
            std::string refusal;
            static_cast<void>(parsePolicyList(text, refusal));
            return refusal;
        },
        "");
}

// "WxH", each side a whole number of pixels from 1 to the largest side a picture can have.
std::optional<std::pair<int, int>> parsePlotSize(const std::string& text)
{
    // Reads one side. The test for emptiness must stay ahead of front(), which needs a character,
    // and the comparison of `end` refuses anything after the digits.
    const auto side = [](std::string_view digits) -> std::optional<int> {
        int value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || digits.front() == '-' || error != std::errc() || end != digits.data() + digits.size() ||
            value < 1 || value > plot::PlotFile::maxPictureSide)
            return std::nullopt;
        return value;
    };
    // The split is at the first x: "1600x900" gives 1600 and 900. In "1600x900x2" the second part
    // is "900x2", whose reading stops at the x, so the whole text is refused.
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos)
        return std::nullopt;
    const std::optional<int> width = side(std::string_view(text).substr(0, cross));
    const std::optional<int> height = side(std::string_view(text).substr(cross + 1));
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

CLI::Validator plotSizeValidator()
{
    return CLI::Validator(
        [](const std::string& text) {
            // Tests whether there is a size, not what it is; the numbers are taken by a second
            // call after parsing.
            return parsePlotSize(text) ? std::string()
                                       : fmt::format("\"{}\" is not WIDTHxHEIGHT in pixels, each from 1 to {}", text,
                                                     plot::PlotFile::maxPictureSide);
        },
        "");
}

unsigned availableCpus()
{
    // Counts the CPUs this thread may run on, which can be fewer than the machine has, for example
    // under taskset. If the call fails the answer is 1, so the default for --threads is at least
    // one thread.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof(cpus), &cpus) != 0)
        return 1;
    return static_cast<unsigned>(CPU_COUNT(&cpus));
}

} // namespace

// The int alternative is an exit status: 0 after the help or the version was printed, 2 after a
// refused command line. In both cases CLI11 has already written its text.
std::variant<Options, int> parseCommandLine(int argc, const char* const* argv)
{
    Options options;
    // Set before the options are declared, because CLI11 writes to a variable only when its option
    // is given; what is in it beforehand is the default.
    options.threads = availableCpus();
    // A reference, so the period stays in the options as it was typed, next to the value parsed
    // from it further down.
    std::string& periodText = options.periodText;
    // Validators do not run on these defaults, yet the code after parsing treats them as checked.
    // A new default must therefore be a text its own validator accepts; a bad size here would mean
    // dereferencing an empty optional. The defaults shown in the help are separate texts and have
    // to be changed along with these.
    std::string plotSize = "1600x900";
    std::string timeFormatName = "auto";
    std::string delimiterName = "auto";
    std::string utcOffsetText = "Z";
    std::string outputTimeName = "auto";
    std::string columnList;
    std::string excludeList;
    std::string missingList;
    std::string policyText = "average";
    std::string timeJumpText;

    CLI::App app(description, "drevane-decimate");
    app.get_formatter()->column_width(26);
    app.footer(footer);
    // Joined by the compiler as adjacent string literals, so DREVANE_VERSION has to be defined as
    // a quoted string.
    app.set_version_flag("--version", "drevane-decimate " DREVANE_VERSION);
    app.add_option("FILE", options.inputPath, "CSV to read; \"-\" reads standard input; none: a built-in demo signal")
        ->option_text(" ");
    // check leaves the text as it is and only accepts or refuses it. The text in option_text
    // replaces CLI11's own type and default in the help.
    app.add_option("-p,--period", periodText,
                   "period length: a number and ns, us, ms, s, min, h or d (500ms, 1.5s, 1d)")
        ->check(spanValidator("the period"))
        ->option_text("SPAN (1s)");
    app.add_option("--policy", policyText,
                   "reduction per period: average, min, max, median, last,\n"
                   "count, sum, first or stddev (sample, n - 1); a comma-separated\n"
                   "list runs one decimator per policy")
        ->check(policyListValidator())
        ->option_text("P[,P...] (average)");
    // By the time CLI11 converts the text for the enum it is a number, because transform has
    // replaced the name.
    app.add_option("-f,--format", options.pipeline.format, "output: log (the logging sink's lines) or csv")
        ->transform(oneOf(formats, "log, csv"))
        ->option_text("F (log)");
    app.add_option("-o,--output", options.outputPath, "file to write instead of standard output")->option_text("FILE");
    app.add_option("--time-unit", options.pipeline.timeUnit, "unit of the input's time column: ns, us, ms or s")
        ->transform(oneOf(timeColumnUnits(), "ns, us, ms, s"))
        ->option_text("U (s)");
    app.add_flag("--close-last", options.closeLast,
                 "at the end also close the period that holds the latest time\n"
                 "(one item without values one tick after its end)");
    app.add_option("--time-format", timeFormatName,
                   "times as numbers in --time-unit, iso (2024-05-01T12:00:00Z,\n"
                   "2024/05/01 12:00, 2024-05-01), or a PATTERN of %Y %y %m %b %d\n"
                   "%j %H %I %p %M %S %f %z ('%d.%m.%Y %H:%M'); auto: iso when the\n"
                   "first row's time starts like a date")
        ->check(timeFormatValidator())
        ->option_text("F|PATTERN (auto)");
    app.add_option("--utc-offset", utcOffsetText,
                   "the clock of ISO times without a zone, and the one on which\n"
                   "periods align (days begin at its midnight) and the csv writes\n"
                   "times (2024-05-01T00:00:00+02:00)")
        ->check(utcOffsetValidator())
        ->option_text("+HH:MM (Z)");
    app.add_option("--gaps", options.pipeline.gaps,
                   "csv and picture: repeat, the result before a pause at each\n"
                   "boundary it passes; empty: those and every period without\n"
                   "rows as empty cells and gaps")
        ->transform(oneOf(gapDisplays, "repeat, empty"))
        ->option_text("G (repeat)");
    app.add_option("--stamp", options.pipeline.stamp,
                   "csv: each result at its period's end, or its start (the\n"
                   "window's opening row is then left out)")
        ->transform(oneOf(resultStamps, "end, start"))
        ->option_text("S (end)");
    // Stays a name, unlike the enum options above, because "auto" has no enumerator to be turned
    // into; the table gives an empty optional for it after parsing.
    app.add_option("--output-time", outputTimeName,
                   "csv times: as the input wrote them (auto), as numbers in\n"
                   "--time-unit counted from 1970-01-01T00:00:00Z, or iso")
        ->check(nameOf(timeFormats, "auto, number, iso"))
        ->option_text("F (auto)");
    app.add_option("--time-column", options.csv.timeColumn,
                   "the times' column: a header name, or a position from 1\n"
                   "(digits only are a position); default: the first. Two\n"
                   "(date,time) join their cells with a space")
        ->check(timeColumnValidator())
        ->option_text("NAME|N[,NAME|N]");
    // The option is kept so that its count can be asked after parsing. This tells --columns with
    // an empty list, which goes to the name parser, from no --columns at all; the string is empty
    // in both cases.
    const CLI::Option* columnsOption = app.add_option("--columns", columnList,
                                                      "only these quantities, in this order (a,b), written as in the\n"
                                                      "header (\"x,y\",b); other columns are not read")
                                           ->option_text("A,B,...");
    const CLI::Option* excludeOption =
        app.add_option("--exclude", excludeList, "leave these columns out (a,b); every other is read")
            ->option_text("A,B,...");
    app.add_flag("--no-header", options.csv.noHeader,
                 "the first line is a row: the columns are named by their\n"
                 "positions from 1, the time in the first unless --time-column N");
    const CLI::Option* missingOption = app.add_option("--na", missingList,
                                                      "these cells are missing values too, besides the empty one, NA,\n"
                                                      "N/A, null, NULL, NaN and -; numbers match by value (-999)")
                                           ->option_text("TEXT,...");
    app.add_option("--delimiter", delimiterName,
                   "between the fields: , ; tab or space (runs of spaces and tabs);\n"
                   "auto: the header line tells")
        ->check(nameOf(delimiters, ", ; tab space auto"))
        ->option_text("D (auto)");
    std::string commentText;
    app.add_option("--comment", commentText,
                   "skip every line that starts with C; default: lines that\nstart with # before the header")
        ->check(commentValidator())
        ->option_text("C");
    app.add_option("--skip-lines", options.dialect.skipLines, "skip the first N lines, whatever they hold")
        ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1} << 48))
        ->option_text("N (0)");
    app.add_flag("--decimal-comma", options.csv.decimalComma,
                 "read 1,5 as 1.5 in values and numeric times\n(needs a delimiter other than the comma)");
    app.add_flag("--sort", options.sort,
                 "sort the rows by time (stable) before decimating them; holds\n"
                 "every row in memory");
    // Has no validator. An empty name counts as no grouping in the checks after parsing.
    app.add_option("--group-by", options.csv.groupBy,
                   "one series per value of this column, decimated apart; the csv\n"
                   "output's first column is that value")
        ->option_text("NAME");
    app.add_option("--time-jump", timeJumpText,
                   "a row earlier than the latest, or later by more than SPAN,\n"
                   "is reported to the decimators as a time jump")
        ->check(spanValidator("the time-jump span"))
        ->option_text("SPAN");

    app.add_option("--max-pause", options.maxPause,
                   "the most period boundaries one row may close at once (the\n"
                   "results repeated through a pause); more stops the run")
        ->check(boundaryCountValidator())
        ->option_text("N (10000000)");

    // The upper limit matches the number of CPUs a cpu_set_t can hold, so the default from
    // availableCpus lies within the range that a given number is held to.
    app.add_option("--threads", options.threads,
                   "the most threads to read and decimate on; 1: one reads\nbeside the decimation")
        ->check(CLI::Range(1U, 1024U))
        ->option_text("N (CPUs available)");
    // Small chunks put chunk edges everywhere in a test's input.
    app.add_option("--chunk-bytes", options.chunkBytes)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
        ->group("");

    app.add_option("--plot", options.plotPath,
                   "also draw the decimation into a picture, PNG, SVG or PDF by the\n"
                   "name's ending: per quantity the band of each period's minimum\n"
                   "and maximum, and a line per policy")
        ->option_text("FILE.png|FILE.svg|FILE.pdf");
    app.add_option("--plot-size", plotSize, "the picture's width and height in pixels")
        ->check(plotSizeValidator())
        ->option_text("WxH (1600x900)");

    // The checks on combinations wait until parse has returned, since options may come in any
    // order. They throw CLI11's error type, so the one handler below reports them in the same form
    // as a bad single option.
    try {
        app.parse(argc, argv);
        // The lookup finds its entry: the name is either the default "auto" or one that the
        // validator found in this table.
        options.dialect.delimiter = delimiters.at(delimiterName);
        // The validator refuses an empty text, so an empty one here means that --comment was not
        // given and the dialect keeps its own default.
        if (!commentText.empty())
            options.dialect.comment = commentText.front();
        // The first half is needed: with no comment character and an automatic delimiter both
        // sides are empty, and two empty optionals compare equal.
        if (options.dialect.comment && options.dialect.comment == options.dialect.delimiter)
            throw CLI::ValidationError("--comment", "is the delimiter; give another character");
        // Catches only a comma that was asked for. With "auto" the delimiter has no value yet,
        // which does not equal a comma, so that case passes here.
        if (options.csv.decimalComma && options.dialect.delimiter == ',')
            throw CLI::ValidationError("--decimal-comma", "needs a delimiter other than the comma (--delimiter ';')");
        if (columnsOption->count() != 0)
            options.csv.columns = listedNames("--columns", columnList);
        if (excludeOption->count() != 0) {
            // Asks for the count and not for the text, so that --exclude is refused next to
            // --columns even if that list is empty.
            if (columnsOption->count() != 0)
                throw CLI::ValidationError("--exclude", "goes without --columns, which names every column read");
            options.csv.exclude = listedNames("--exclude", excludeList);
        }
        if (missingOption->count() != 0)
            options.csv.missingValues = listedNames("--na", missingList);
        // Depends on the format as stored after parsing, so leaving out -f is refused as well
        // unless the options default to csv.
        if (!options.csv.groupBy.empty() && options.pipeline.format != OutputFormat::Csv)
            throw CLI::ValidationError("--group-by", "writes csv: give -f csv");
        if (!options.csv.groupBy.empty() && !options.plotPath.empty())
            throw CLI::ValidationError("--group-by", "draws no picture: leave out --plot");
    } catch (const CLI::ParseError& error) {
        // Prints the help or version, or the error message. CLI11 has a code of its own for each
        // kind of error; all but 0 are folded into 2, the status the help promises for a wrong
        // command line.
        const int status = app.exit(error);
        return status == 0 ? 0 : 2;
    }
    // Taken without a test for an error, as a given period has passed the validator. When --period
    // is absent this parses the text the options start with, which must therefore be a valid span.
    options.pipeline.period = utilities::Timespan::fromInteger(parsePeriod(periodText).value);
    // Must be asked before the table lookup, because a pattern is no key there and at() would
    // throw, outside the try block.
    if (TimePattern::isPattern(timeFormatName)) {
        std::string error;
        options.csv.timePattern = TimePattern::compile(timeFormatName, error);
        // A pattern counts as the ISO format with the compiled pattern set beside it, so code that
        // tests for dates by the format alone covers both.
        options.csv.timeFormat = TimeFormat::Iso;
    } else {
        options.csv.timeFormat = timeFormats.at(timeFormatName);
    }
    // --time-unit is bound to the pipeline's field only. The reader gets its copy here, after
    // parsing, so that both sides use one unit.
    options.csv.timeUnit = options.pipeline.timeUnit;
    // Parsed once and copied to the pipeline on the next line: times without a zone are read on
    // the same clock on which periods align.
    options.csv.utcOffsetMinutes = parseUtcOffset(utcOffsetText).value;
    options.pipeline.utcOffsetMinutes = options.csv.utcOffsetMinutes;
    options.pipeline.outputTime = timeFormats.at(outputTimeName);
    std::string policyRefusal;
    // The refusal is not looked at, since the text is either the default or a list the validator
    // has accepted with the same parser.
    options.pipeline.policies = parsePolicyList(policyText, policyRefusal);
    // Dereferenced without a test for the same reason: the size is the default or has passed
    // plotSizeValidator.
    std::tie(options.plotWidth, options.plotHeight) = *parsePlotSize(plotSize);
    // Stays unset without --time-jump, which is how the pipeline's options tell "no jumps" from a
    // span.
    if (!timeJumpText.empty())
        options.pipeline.timeJump = utilities::Timespan::fromInteger(parsePeriod(timeJumpText).value);
    return options;
}

} // namespace quorvel::drevane::decimate
