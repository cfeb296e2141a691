// The decimation on several threads against one pipeline fed every row, on random inputs: rows
// mostly in time order with steps of every kind (none, onto a period boundary, long gaps, back
// in time), missing values, several policies. The output, the answer of closing the latest
// period and the rows out of order must be the same byte for byte, however the rows are split,
// however few chunks may be in flight, and whether the segments are decimated on the executor's
// threads or stream to the thread that drives the run (a long segment, an input that waits).
#include "pipeline/SegmentedDecimation.h"

#include "input/TaskHandOff.h"
#include "pipeline/DecimationPipeline.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate;
using quorvel::staging::MeasuredQuantity;
using quorvel::utilities::Timespan;

namespace {

constexpr unsigned long long largest = std::numeric_limits<unsigned long long>::max();

const std::vector<Quantity> someQuantities = {
    {"a", MeasuredQuantity::registerType(QStringLiteral("segmented a"))},
    {"b", MeasuredQuantity::registerType(QStringLiteral("segmented b"))},
    {"c", MeasuredQuantity::registerType(QStringLiteral("segmented c"))},
};

struct Input {
    PipelineSettings settings;
    std::vector<Quantity> quantities;
    std::vector<unsigned long long> ticks;
    // One value per quantity and row.
    std::vector<double> values;

    [[nodiscard]] std::size_t rowCount() const { return ticks.size(); }

    [[nodiscard]] MeasurementRow row(std::size_t index) const
    {
        MeasurementRow row;
        row.ticks = ticks[index];
        row.values = values.data() + index * quantities.size();
        row.line = index + 2;
        return row;
    }

    // Rows [begin, end) as one parsed chunk hands them on.
    [[nodiscard]] ChunkRows chunk(std::size_t begin, std::size_t end) const
    {
        auto cells = std::make_shared<RowCells>(quantities.size());
        std::vector<double> rowValues(quantities.size());
        for (std::size_t index = begin; index < end; ++index) {
            const MeasurementRow measurement = row(index);
            std::copy_n(measurement.values, quantities.size(), rowValues.begin());
            cells->append(measurement.line - begin, measurement.ticks, rowValues);
        }
        ChunkRows rows;
        rows.cells = cells;
        rows.linesBefore = begin;
        return rows;
    }
};

std::string describe(const Input& input)
{
    std::string policies;
    for (const Policy policy : input.settings.policies)
        policies += std::string(policies.empty() ? "" : ",") + std::string(nameOf(policy));
    const PipelineSettings& settings = input.settings;
    return "period " + std::to_string(settings.period.toInteger()) + ", policies " + policies + ", gaps " +
           std::to_string(static_cast<int>(settings.gaps)) + ", stamp " +
           std::to_string(static_cast<int>(settings.stamp)) + ", UTC offset " +
           std::to_string(settings.utcOffsetMinutes) + ", output time " +
           std::to_string(settings.outputTime ? static_cast<int>(*settings.outputTime) : -1) + ", " +
           std::to_string(input.quantities.size()) + " quantities, " + std::to_string(input.rowCount()) +
           " rows from " + (input.ticks.empty() ? std::string("-") : std::to_string(input.ticks.front()));
}

// Rows in time order but for a few; each next time from the latest by a random kind of step.
class RandomInput {
public:
    explicit RandomInput(unsigned seed) : m_random(seed) {}

    Input make()
    {
        Input input;
        m_period = between(2, 50);
        input.settings.period = Timespan::fromInteger(static_cast<long long>(m_period));
        input.settings.format = OutputFormat::Csv;
        input.settings.policies = policies();
        input.quantities.assign(someQuantities.begin(),
                                someQuantities.begin() + static_cast<std::ptrdiff_t>(between(1, 3)));
        // From sparse periods to ones of more rows than a cut may warm up with.
        m_smallStep = std::max(1ULL, m_period / pick<unsigned long long>({1, 4, 64}));
        const double missing = pick({0.0, 0.1, 0.6});
        const unsigned long long rows = chance(0.1) ? between(0, 40) : between(100, 1500);
        unsigned long long latest = between(0, 1000);
        for (unsigned long long row = 0; row < rows; ++row) {
            const unsigned long long ticks = next(latest);
            input.ticks.push_back(ticks);
            latest = std::max(latest, ticks);
            for (std::size_t quantity = 0; quantity < input.quantities.size(); ++quantity)
                input.values.push_back(chance(missing) ? std::nan("") : value());
        }
        if (chance(0.2))
            endNearTheLargestTimestamp(input.ticks, latest);
        else if (chance(0.3)) // a clock that shifts the periods, where no time is beyond the last
            input.settings.utcOffsetMinutes = static_cast<int>(between(0, 2 * 1439)) - 1439;
        input.settings.gaps = pick({GapDisplay::Repeat, GapDisplay::Empty});
        input.settings.stamp = pick({ResultStamp::End, ResultStamp::Start});
        input.settings.outputTime =
            pick<std::optional<TimeFormat>>({std::nullopt, TimeFormat::Number, TimeFormat::Iso});
        return input;
    }

private:
    unsigned long long between(unsigned long long low, unsigned long long high)
    {
        return std::uniform_int_distribution<unsigned long long>(low, high)(m_random);
    }

    bool chance(double probability) { return std::bernoulli_distribution(probability)(m_random); }

    template <typename T> T pick(std::initializer_list<T> choices)
    {
        return *(choices.begin() + between(0, choices.size() - 1));
    }

    std::vector<Policy> policies()
    {
        std::vector<Policy> all{Policy::Average, Policy::Min, Policy::Max,   Policy::Median, Policy::Last,
                                Policy::Count,   Policy::Sum, Policy::First, Policy::StdDev};
        std::shuffle(all.begin(), all.end(), m_random);
        all.resize(between(1, 3));
        return all;
    }

    // Whole numbers repeat, and make ties for the minimum, the maximum and the median.
    double value()
    {
        return chance(0.3) ? static_cast<double>(between(0, 4))
                           : std::uniform_real_distribution<double>(-1e3, 1e3)(m_random);
    }

    unsigned long long next(unsigned long long latest)
    {
        const unsigned long long periodStart = latest - latest % m_period;
        const int kind = static_cast<int>(between(0, 99));
        if (kind < 15)
            return latest;
        if (kind < 75)
            return latest + between(1, m_smallStep);
        if (kind < 87)
            return periodStart + m_period * between(1, 2);
        if (kind < 93)
            return latest + between(1, 3 * m_period);
        if (kind < 95)
            return latest + m_period * between(5, 200) + between(0, m_period - 1);
        // Back in time: into the latest row's period, onto its start, or before it.
        const unsigned long long back =
            pick({between(0, latest - periodStart), latest - periodStart, between(1, 3 * m_period)});
        return latest - std::min(latest, back);
    }

    // The same rows moved so that the last periods reach the last timestamp, or past it.
    void endNearTheLargestTimestamp(std::vector<unsigned long long>& ticks, unsigned long long latest)
    {
        const unsigned long long shift = largest - latest - between(0, 2 * m_period);
        for (unsigned long long& row : ticks)
            row += shift;
    }

    std::mt19937 m_random;
    unsigned long long m_period = 1;
    unsigned long long m_smallStep = 1;
};

enum class Ending { CloseLatestPeriod, Flush, InputFailed };

const char* nameOf(Ending ending)
{
    switch (ending) {
    case Ending::CloseLatestPeriod:
        return "closing the latest period";
    case Ending::Flush:
        return "flushed";
    case Ending::InputFailed:
        return "input failed";
    }
    return "";
}

struct Decimated {
    std::string text;
    bool closedLatestPeriod = true;
    JumpCount rowsOutOfOrder;
};

Decimated throughOnePipeline(const Input& input, std::size_t rows, Ending ending)
{
    std::ostringstream out;
    Decimated decimated;
    {
        DecimationPipeline pipeline(input.settings, input.quantities, out);
        for (std::size_t index = 0; index < rows; ++index)
            pipeline.feed(input.row(index));
        // A failed input's pipeline is left as it is: what it wrote so far is the output.
        if (ending != Ending::InputFailed)
            decimated.closedLatestPeriod = pipeline.finish(ending == Ending::CloseLatestPeriod).closed;
        decimated.rowsOutOfOrder = pipeline.rowsOutOfOrder();
    }
    decimated.text = out.str();
    return decimated;
}

struct Split {
    // The arena's threads.
    unsigned workers;
    // What a segment takes at least.
    std::size_t segmentBytes;
    // The rows of a parsed chunk.
    std::size_t chunkRows;
    std::size_t tokens = 4;
    // Every this many chunks the input waits after the chunk; 0: never.
    std::size_t waitsEvery = 0;
    // The text that segments ending before their turn hold between them.
    std::size_t heldBytes = OrderedOutput::defaultHeldBytes;
    // The thread that drives the run decimates segments handed to it while it waits.
    bool decimatesHere = false;
};

constexpr std::size_t manyChunks = 1 << 20;

// Segments as short as cuts allow, of a few hundred rows, and of more chunks than a segment is
// held for; chunks of one row and more; one token and more; an input that waits now and then;
// segments that end early holding their text, a little of it, or none, waiting for their turn;
// the driving thread taking segments beside one worker and more.
constexpr std::size_t held = OrderedOutput::defaultHeldBytes;
constexpr Split splits[] = {{1, 1, 1},
                            {2, 1, 7},
                            {3, 1, 5, 1},
                            {5, 1, 1, 9, 2, 0},
                            {1, 2048, 400},
                            {2, 2048, 33},
                            {3, 2048, 61, 2, 3, 100},
                            {5, 2048, 1, 12},
                            {1, manyChunks, 3},
                            {2, 2048, 9, 3, 1, 0},
                            {3, manyChunks, 17, 5, 4},
                            {5, 96, 2, 6, 7, 40},
                            {1, 1, 1, 4, 0, held, true},
                            {1, 2048, 33, 5, 0, held, true},
                            {1, 2048, 61, 2, 3, 100, true},
                            {1, 96, 2, 6, 7, 40, true},
                            {2, manyChunks, 17, 5, 4, held, true},
                            {3, 2048, 9, 3, 1, 0, true}};

std::string describe(const Split& split)
{
    return std::to_string(split.workers) + " workers, segments of " + std::to_string(split.segmentBytes) +
           " bytes, chunks of " + std::to_string(split.chunkRows) + " rows, " + std::to_string(split.tokens) +
           " tokens, waiting every " + std::to_string(split.waitsEvery) + " chunks, holding " +
           std::to_string(split.heldBytes) + " bytes" + (split.decimatesHere ? ", decimating here too" : "");
}

Decimated throughSegments(const Input& input, std::size_t rows, Ending ending, const Split& split)
{
    std::ostringstream out;
    Decimated decimated;
    {
        tbb::task_arena arena(static_cast<int>(split.workers + 1), 1);
        SegmentedDecimation segmented(input.settings, input.quantities, out, split.segmentBytes,
                                      PauseLimit::defaultMaxBoundaries, split.heldBytes);
        std::size_t begin = 0;
        std::size_t chunks = 0;
        const auto source =
            tbb::make_filter<void, ChunkRows>(tbb::filter_mode::serial_in_order, [&](tbb::flow_control& control) {
                const TaskScope scope;
                if (begin >= rows) {
                    control.stop();
                    return ChunkRows{};
                }
                ChunkRows chunk = input.chunk(begin, std::min(begin + split.chunkRows, rows));
                begin += split.chunkRows;
                chunk.inputWaits = split.waitsEvery != 0 && ++chunks % split.waitsEvery == 0;
                return chunk;
            });
        segmented.start(
            arena, split.tokens, source, [] {}, split.decimatesHere);
        while (segmented.step()) {
        }
        // The failed input's rows end as the others do; only the latest period stays open.
        const Finished finished = segmented.finish(ending == Ending::CloseLatestPeriod);
        decimated.closedLatestPeriod = finished.closed;
        decimated.rowsOutOfOrder = finished.rowsOutOfOrder;
    }
    decimated.text = out.str();
    return decimated;
}

// The first line where the texts differ, with the line before it; empty where they are equal.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return {};
    std::istringstream expectedLines(expected);
    std::istringstream actualLines(actual);
    std::string previous;
    std::string expectedLine;
    std::string actualLine;
    for (std::size_t line = 1;; ++line) {
        const bool expectedMore = static_cast<bool>(std::getline(expectedLines, expectedLine));
        const bool actualMore = static_cast<bool>(std::getline(actualLines, actualLine));
        if (expectedLine != actualLine || expectedMore != actualMore || (!expectedMore && !actualMore))
            return "line " + std::to_string(line) + " after '" + previous + "': expected '" +
                   (expectedMore ? expectedLine : "(end)") + "', got '" + (actualMore ? actualLine : "(end)") + "'";
        previous = expectedLine;
    }
}

void expectSame(const Decimated& expected, const Decimated& actual)
{
    EXPECT_EQ(firstDifference(expected.text, actual.text), "");
    EXPECT_EQ(actual.closedLatestPeriod, expected.closedLatestPeriod);
    EXPECT_EQ(actual.rowsOutOfOrder.count, expected.rowsOutOfOrder.count);
    EXPECT_EQ(actual.rowsOutOfOrder.firstLine, expected.rowsOutOfOrder.firstLine);
}

constexpr unsigned inputCount = 40;

// By the number of workers, so that the splits run side by side.
class SegmentedDecimationTest : public testing::TestWithParam<unsigned> {};

TEST_P(SegmentedDecimationTest, WritesWhatOnePipelineWrites)
{
    for (unsigned seed = 1; seed <= inputCount; ++seed) {
        const Input input = RandomInput(seed).make();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + describe(input));
        for (const Ending ending : {Ending::CloseLatestPeriod, Ending::Flush}) {
            SCOPED_TRACE(nameOf(ending));
            const Decimated expected = throughOnePipeline(input, input.rowCount(), ending);
            for (const Split& split : splits) {
                if (split.workers != GetParam())
                    continue;
                SCOPED_TRACE(describe(split));
                expectSame(expected, throughSegments(input, input.rowCount(), ending, split));
            }
        }
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, SegmentedDecimationTest, testing::Values(1U, 2U, 3U, 5U));

// The input fails after some row: every row before it is written, and nothing after it.
TEST(SegmentedDecimationStoppedTest, WritesWhatOnePipelineFedTheSameRowsWrites)
{
    for (unsigned seed = 1; seed <= inputCount; ++seed) {
        const Input input = RandomInput(seed).make();
        std::mt19937 random(seed);
        const std::size_t rows = std::uniform_int_distribution<std::size_t>(0, input.rowCount())(random);
        const Split& split = splits[seed % std::size(splits)];
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + describe(input) + ", stopped after " +
                     std::to_string(rows) + " rows, " + describe(split));
        expectSame(throughOnePipeline(input, rows, Ending::InputFailed),
                   throughSegments(input, rows, Ending::InputFailed, split));
        if (HasFailure())
            return;
    }
}

} // namespace
