// drevane._native: numpy arrays in, the pipeline's csv rows back as numpy arrays. The pipeline
// runs without the GIL; the arrays are read where they lie.
// Python's headers before Qt's, whose `slots` macro would rename a member of theirs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "PipelineAdapter.h"
#include "pipeline/PolicyList.h"
#include "text/CivilTime.h"
#include "text/PeriodParsing.h"
#include "text/TimeParsing.h"
#include "text/ValueParsing.h"

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace py = pybind11;

namespace quorvel::drevane::python {
namespace {

using Ticks = py::array_t<unsigned long long, py::array::c_style | py::array::forcecast>;
using Values = py::array_t<double, py::array::forcecast>;
using Numbers = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A unit that the table knows but that does not suit a time column is refused like an unknown one.
TimeUnit timeUnitNamed(std::string_view name)
{
    for (const decimate::TimeUnitDefinition& definition : decimate::timeUnits) {
        if (definition.name == name && definition.suitsTimeColumn())
            return definition.unit;
    }
    throw std::invalid_argument(fmt::format("unknown time unit '{}': ns, us, ms or s", name));
}

// `what` names the argument in the error, so that the caller sees which of several spans was
// refused.
unsigned long long spanTicks(const std::string& text, const char* what)
{
    const decimate::Parsed<long long> span = decimate::parsePeriod(text);
    if (!span.ok())
        throw std::invalid_argument(fmt::format("{} '{}' {}", what, text, span.error));
    return static_cast<unsigned long long>(span.value);
}

// The parser reports a bad list through `refusal` instead of throwing; here that becomes an
// exception, which pybind11 raises as a ValueError.
std::vector<Policy> policiesNamed(const std::string& names)
{
    std::string refusal;
    std::vector<Policy> policies = decimate::parsePolicyList(names, refusal);
    if (!refusal.empty())
        throw std::invalid_argument("policy: " + refusal);
    return policies;
}

decimate::GapDisplay gapsNamed(std::string_view name)
{
    if (name == "repeat")
        return decimate::GapDisplay::Repeat;
    if (name == "empty")
        return decimate::GapDisplay::Empty;
    throw std::invalid_argument(fmt::format("gaps='{}': repeat or empty", name));
}

// Checks run in the order gaps, period, policies, time jump, unit, and the first failure is the
// one reported. Without a time jump the field stays unset, which makes LivePipeline refuse rows
// that step back in time.
Settings settingsOf(const std::string& period, const std::string& policies, const std::optional<std::string>& timeJump,
                    const std::string& unit, const std::string& gaps, std::uint64_t maxPause)
{
    Settings settings;
    settings.maxPause = maxPause;
    settings.gaps = gapsNamed(gaps);
    settings.period = spanTicks(period, "period");
    settings.policies = policiesNamed(policies);
    if (timeJump)
        settings.timeJump = spanTicks(*timeJump, "time_jump");
    settings.timeUnit = timeUnitNamed(unit);
    return settings;
}

// The arrays must outlive the rows, which point into them.
Rows rowsOf(const Ticks& ticks, const std::vector<Values>& columns)
{
    Rows rows;
    rows.ticks = ticks.data();
    rows.end = static_cast<std::size_t>(ticks.size());
    for (const Values& column : columns) {
        if (column.ndim() != 1 || static_cast<std::size_t>(column.size()) != rows.end)
            throw std::invalid_argument("every column must have one value per time");
        // numpy counts strides in bytes, Rows in doubles: a column of a row-major table with three
        // columns has stride 24 and so step 3, and a reversed view has step -1. The signed cast of
        // sizeof keeps such negative steps right. This is why Values does not ask for c_style,
        // which would copy these views.
        rows.columns.push_back(
            {column.data(), static_cast<std::ptrdiff_t>(column.strides(0) / static_cast<py::ssize_t>(sizeof(double)))});
    }
    return rows;
}

// The csv rows read back: ticks, the time cell as a double, and the values by column.
py::tuple readRows(const std::string& text, std::size_t columns, TimeUnit unit)
{
    // Lines are counted first so that the arrays are allocated once at their final size; an empty
    // text gives arrays of length zero.
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    Ticks ticks(static_cast<py::ssize_t>(lines));
    py::array_t<double> times(static_cast<py::ssize_t>(lines));
    py::array_t<double> values({static_cast<py::ssize_t>(columns), static_cast<py::ssize_t>(lines)});
    auto* tickData = ticks.mutable_data();
    auto* timeData = times.mutable_data();
    auto* valueData = values.mutable_data();
    const std::string_view all(text);
    std::size_t begin = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t end = all.find('\n', begin);
        std::string_view rest = all.substr(begin, end - begin);
        begin = end + 1;
        // Runs to `columns` inclusive, because cell 0 is the time and the values follow it.
        for (std::size_t cell = 0; cell <= columns; ++cell) {
            const std::size_t comma = rest.find(',');
            const std::string_view field = rest.substr(0, comma);
            // After the last comma the rest is empty, so a missing cell reads as an empty field
            // instead of running past the line.
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (cell == 0) {
                // The time cell is read twice, as exact ticks and as the number written. `unit`
                // must be the one the pipeline wrote with, or the ticks come out scaled wrongly.
                tickData[line] = decimate::parseTime(field, unit).value;
                timeData[line] = decimate::parseValue(field).value.value_or(0.0);
            } else {
                valueData[(cell - 1) * lines + line] =
                    decimate::parseValue(field).value.value_or(std::numeric_limits<double>::quiet_NaN());
            }
        }
    }
    return py::make_tuple(ticks, times, values);
}

[[noreturn]] void refuseTime(std::size_t row, std::string_view what)
{
    throw std::invalid_argument(fmt::format("time of row {} {}", row, what));
}

// Each row's time converted by `convert`, which writes the row's ticks or returns what is wrong
// with its time, on up to `threads` threads without the GIL; the earliest row refused is refused.
template <typename Convert> void convertTimes(std::size_t rows, unsigned threads, const Convert& convert)
{
    // A range of at most 16,384 rows is not split further, so short arrays are converted as one
    // task.
    constexpr std::size_t rowsPerTask = 16 * 1024;
    // Holds the earliest refused row; `rows`, one past the last, means that none was refused.
    std::atomic<std::size_t> refused{rows};
    {
        // From here to the end of the block `convert` may touch only raw memory and no Python
        // object.
        py::gil_scoped_release unlocked;
        tbb::task_arena arena(static_cast<int>(std::max(threads, 1U)));
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, rowsPerTask),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t row = range.begin(); row < range.end(); ++row) {
                                      if (convert(row).empty())
                                          continue;
                                      // Lowers `refused` to the minimum. A failed exchange reloads
                                      // `earliest`, so if tasks refuse rows 900 and 40 at once, 40
                                      // remains whichever comes first.
                                      std::size_t earliest = refused.load();
                                      while (row < earliest && !refused.compare_exchange_weak(earliest, row)) {
                                      }
                                      // Later rows of this range cannot be earlier than this one;
                                      // the other ranges still run, which keeps the minimum exact.
                                      return;
                                  }
                              });
        });
    }
    // Converting the refused row again recovers its message, so the threads share only a row
    // number. `convert` must therefore give the same answer twice.
    if (const std::size_t row = refused.load(); row < rows)
        refuseTime(row, convert(row));
}

using Integers = py::array_t<long long, py::array::c_style | py::array::forcecast>;

// Whole numbers of `unit` to ticks, rounded as the program rounds its numeric times.
Ticks ticksOfIntegers(const Integers& times, const std::string& unitName, unsigned threads)
{
    // The power of ten that turns one unit into ticks: 4 for milliseconds, as a tick is 100 ns. It
    // is negative for nanoseconds, where `factor` stays 1 and is not used.
    const int exponent = definitionOf(timeUnitNamed(unitName)).tickExponent;
    Ticks ticks(times.size());
    const long long* in = times.data();
    unsigned long long* out = ticks.mutable_data();
    unsigned long long factor = 1;
    for (int i = 0; i < exponent; ++i)
        factor *= 10;
    convertTimes(static_cast<std::size_t>(times.size()), threads, [&](std::size_t row) -> std::string_view {
        // Tested before the cast, which would turn a negative time into a huge positive one.
        if (in[row] < 0)
            return "is negative";
        const auto time = static_cast<unsigned long long>(in[row]);
        // Half a tick rounds up: 149 ns gives 199 / 100 = 1 tick, 150 ns gives 2. The addition
        // cannot overflow, since `time` came from a signed value.
        if (exponent < 0) {
            // Nanoseconds, the one unit finer than a tick.
            out[row] = (time + 50) / 100;
            return {};
        }
        // Dividing the limit avoids overflowing in the test itself. For seconds the factor is
        // 10,000,000, so 1,844,674,407,370 is the last time accepted.
        if (time > std::numeric_limits<unsigned long long>::max() / factor)
            return "lies beyond the last timestamp";
        out[row] = time * factor;
        return {};
    });
    return ticks;
}

// datetime64[ns] to ticks from the host's epoch, rounded as the program rounds an ISO time's
// fraction: half a tick up.
Ticks ticksOfDates(const Integers& nanoseconds, unsigned threads)
{
    Ticks ticks(nanoseconds.size());
    const long long* in = nanoseconds.data();
    unsigned long long* out = ticks.mutable_data();
    convertTimes(static_cast<std::size_t>(nanoseconds.size()), threads, [&](std::size_t row) -> std::string_view {
        // numpy stores a missing date (NaT) as the smallest integer, which would otherwise convert
        // like an ordinary time.
        if (in[row] == std::numeric_limits<long long>::min())
            return "is missing";
        long long whole = in[row] / 100;
        long long rest = in[row] % 100;
        // Division truncates toward zero, so times before 1970 are moved to the tick below, with a
        // remainder from 0 to 99. For -130 ns, -1 and -30 become -2 and 70, which rounds to -1
        // tick. The cast of a negative count wraps, and adding the epoch wraps it back.
        if (rest < 0) {
            rest += 100;
            --whole;
        }
        // datetime64[ns] begins in 1677, long after the epoch.
        out[row] = decimate::unixEpochTicks + static_cast<unsigned long long>(whole + (rest >= 50 ? 1 : 0));
        return {};
    });
    return ticks;
}

// Numbers of `unit` to ticks as the program reads them from their shortest decimal text, the
// text a csv written from them holds.
Ticks ticksOfNumbers(const Numbers& times, const std::string& unitName, unsigned threads)
{
    const TimeUnit unit = timeUnitNamed(unitName);
    Ticks ticks(times.size());
    const double* in = times.data();
    unsigned long long* out = ticks.mutable_data();
    convertTimes(static_cast<std::size_t>(times.size()), threads, [&](std::size_t row) -> std::string_view {
        // Needs its own test, as NaN compares false with 0 and would pass the next one.
        if (std::isnan(in[row]))
            return "is missing";
        if (in[row] < 0)
            return "is negative";
        // The shortest text of a double has at most 24 characters, so to_chars cannot run out of
        // room and its error code is not looked at.
        std::array<char, 64> text{};
        const auto written = std::to_chars(text.data(), text.data() + text.size(), in[row]);
        const decimate::Parsed<unsigned long long> parsed = decimate::parseTime(
            std::string_view(text.data(), static_cast<std::size_t>(written.ptr - text.data())), unit);
        // Stored even when parsing failed; convertTimes then throws, so the array does not reach
        // Python.
        out[row] = parsed.value;
        return parsed.error;
    });
    return ticks;
}

// The Python-facing side of one LivePipeline. Text gathers there as rows are fed, and take() turns
// it into arrays. Its public methods check the calling thread before they touch the pipeline.
class Pipeline {
public:
    // Bad options throw from settingsOf before a pipeline exists. The later initializers read
    // m_names, since `names` has been moved from.
    Pipeline(const std::string& period, const std::string& policies, const std::optional<std::string>& timeJump,
             const std::string& unit, const std::string& gaps, std::vector<std::string> names, std::uint64_t maxPause)
        : m_settings(settingsOf(period, policies, timeJump, unit, gaps, maxPause)), m_names(std::move(names)),
          m_columns(m_names.size() * m_settings.policies.size()),
          m_pipeline(std::make_unique<LivePipeline>(m_settings, m_names)), m_thread(std::this_thread::get_id())
    {
    }

    void feed(const Ticks& ticks, const std::vector<Values>& columns, std::size_t warmUp)
    {
        checkThread();
        if (columns.size() != m_names.size())
            throw std::invalid_argument(
                fmt::format("{} columns of values for {} quantities", columns.size(), m_names.size()));
        // Only pointers into the arrays are kept, which suffices because the caller's arguments
        // live until the call returns. It runs before the GIL is released, as it asks the arrays
        // for their shape.
        Rows rows = rowsOf(ticks, columns);
        py::gil_scoped_release unlocked;
        // Warm-up rows bring the decimators into their state, and their output is discarded along
        // with any text not yet taken. With 100 rows and a warm-up of 30, rows up to 30 are fed
        // and dropped, then 30 to 100 are kept; a warm-up of 200 leaves an empty second range. The
        // two feeds are checked separately, so a refusal in the second leaves the warm-up rows
        // taken.
        if (warmUp != 0) {
            const std::size_t end = std::exchange(rows.end, std::min(warmUp, rows.end));
            m_pipeline->feed(rows);
            m_pipeline->dropOutput();
            rows.begin = rows.end;
            rows.end = end;
        }
        m_pipeline->feed(rows);
    }

    // Returns the pipeline's flag for whether the latest period was closed. Unlike feed(), it
    // keeps the GIL throughout.
    bool finish(bool closeLatestPeriod)
    {
        checkThread();
        return m_pipeline->finish(closeLatestPeriod);
    }
    // Also begins the pause limit anew, so that the gap across the jump is not measured as a
    // pause.
    void timeJump()
    {
        checkThread();
        m_pipeline->timeJump();
    }
    // Taking the text empties the buffer, so each row is handed out once; a second call with
    // nothing fed between returns arrays of length zero.
    py::tuple take()
    {
        checkThread();
        return readRows(m_pipeline->takeText(), m_columns, m_settings.timeUnit);
    }

private:
    // The decimators follow their time source through Qt connections of the thread that made them.
    void checkThread() const
    {
        // As feed() runs without the GIL, another Python thread can call in meanwhile; it is
        // turned away here before it reaches the pipeline.
        if (std::this_thread::get_id() != m_thread)
            throw std::runtime_error("a Decimator is driven from the thread that made it");
    }

    // Members are initialized in the order declared: m_columns and m_pipeline are built from
    // m_settings and m_names, which must stay above them.
    Settings m_settings;
    std::vector<std::string> m_names;
    // Value columns per output line, one for each pair of quantity and policy: 2 quantities with 3
    // policies give 6.
    std::size_t m_columns;
    std::unique_ptr<LivePipeline> m_pipeline;
    std::thread::id m_thread;
};

// Decimates a complete set of rows in one call on several threads, keeping no state between calls.
// There is no time-jump option here, so any step back in time is refused.
py::tuple decimateSegments(const std::string& period, const std::string& policies, const std::string& unit,
                           const std::string& gaps, const std::vector<std::string>& names, const Ticks& ticks,
                           const std::vector<Values>& columns, unsigned threads, bool closeLatest,
                           std::uint64_t maxPause)
{
    const Settings settings = settingsOf(period, policies, std::nullopt, unit, gaps, maxPause);
    const Rows rows = rowsOf(ticks, columns);
    std::string text;
    bool closed = true;
    {
        // Covers only the decimation; readRows below creates numpy arrays and needs the GIL again.
        py::gil_scoped_release unlocked;
        text = decimateInSegments(settings, names, rows, threads, closeLatest, closed);
    }
    return py::make_tuple(readRows(text, names.size() * settings.policies.size(), settings.timeUnit), closed);
}

// Gives one number per row, as SegmentCuts returns it when the rows are taken in order, so the
// result is as long as `ticks`.
py::array_t<long long> cutsOf(const std::string& period, const Ticks& ticks)
{
    const unsigned long long periodTicks = spanTicks(period, "period");
    const std::vector<std::size_t> warmUp =
        segmentCuts(periodTicks, ticks.data(), static_cast<std::size_t>(ticks.size()));
    py::array_t<long long> result(static_cast<py::ssize_t>(warmUp.size()));
    std::copy(warmUp.begin(), warmUp.end(), result.mutable_data());
    return result;
}

py::tuple runWith(const std::vector<std::string>& arguments)
{
    // Declared outside the block because the Python objects made from it must wait until the GIL
    // is held again.
    ProgramRun run;
    {
        py::gil_scoped_release unlocked;
        run = runProgram(arguments);
    }
    // The output goes back as undecoded bytes, while the messages become a str, which pybind11
    // decodes as UTF-8.
    return py::make_tuple(run.status, py::bytes(run.output), run.messages);
}

} // namespace
} // namespace quorvel::drevane::python

// Functions bound without py::arg accept their arguments by position only, so reordering the
// parameters of decimateSegments changes what its Python callers pass.
PYBIND11_MODULE(_native, module)
{
    using namespace quorvel::drevane::python;
    module.doc() = "The program's pipeline for the drevane package; use drevane's functions instead.";
    module.def("span_ticks", [](const std::string& text) { return spanTicks(text, "span"); });
    module.def("policy_names", [](const std::string& names) {
        std::vector<std::string> result;
        for (const Policy policy : policiesNamed(names))
            result.emplace_back(quorvel::drevane::decimate::nameOf(policy));
        return result;
    });
    module.def("ticks_of_integers", &ticksOfIntegers, py::arg("times"), py::arg("unit"), py::arg("threads") = 1);
    module.def("ticks_of_dates", &ticksOfDates, py::arg("nanoseconds"), py::arg("threads") = 1);
    // Exported so that Python code can shift by the same epoch offset as ticksOfDates.
    module.attr("UNIX_EPOCH_TICKS") = quorvel::drevane::decimate::unixEpochTicks;
    module.def("ticks_of_numbers", &ticksOfNumbers, py::arg("times"), py::arg("unit"), py::arg("threads") = 1);
    module.def("decimate_segments", &decimateSegments);
    module.def("segment_cuts", &cutsOf);
    module.def("run_program", &runWith);
    // The constructor's arguments are unnamed too, and their types here must match the C++
    // constructor in order.
    py::class_<Pipeline>(module, "Pipeline")
        .def(py::init<const std::string&, const std::string&, const std::optional<std::string>&, const std::string&,
                      const std::string&, std::vector<std::string>, std::uint64_t>())
        .def("feed", &Pipeline::feed, py::arg("ticks"), py::arg("columns"), py::arg("warm_up") = 0)
        .def("finish", &Pipeline::finish, py::arg("close_latest_period"))
        .def("time_jump", &Pipeline::timeJump)
        .def("take", &Pipeline::take);
}
