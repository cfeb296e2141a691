// What the picture's data gets from a pipeline with a picture: with empty gaps, the boundaries a
// pause passes are gaps in the band and in every line, and the periods with rows are not.
#include "pipeline/DecimationPipeline.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quorvel::drevane::decimate;
using quorvel::staging::MeasuredQuantity;
using quorvel::utilities::Timespan;

namespace {

constexpr unsigned long long second = 10'000'000;

// The rows 0, 3 and 5 s of one quantity at 1 s periods: the periods ending at 1 and 4 have
// rows; the one ending at 2 repeats the one before it, the one ending at 3 has none.
plot::PlotData plotted(GapDisplay gaps)
{
    const std::vector<Quantity> quantities{{"a", MeasuredQuantity::registerType(QStringLiteral("plotted a"))}};
    PipelineSettings settings;
    settings.period = Timespan::fromInteger(second);
    settings.format = OutputFormat::Csv;
    settings.policies = {Policy::Average, Policy::Count};
    settings.gaps = gaps;
    plot::PlotData data({"a"}, {"average", "count"}, second, 100);
    std::ostringstream out;
    {
        DecimationPipeline pipeline(settings, quantities, out, &data);
        for (const auto& [seconds, value] : {std::pair{0ULL, 10.0}, {3ULL, 1.0}, {5ULL, 2.0}}) {
            MeasurementRow row;
            row.ticks = seconds * second;
            row.values = &value;
            pipeline.feed(row);
        }
        pipeline.flush();
    }
    return data;
}

TEST(PlotSinkTest, EmptyGapsLeaveTheRepeatedBoundariesOut)
{
    const plot::PlotData repeated = plotted(GapDisplay::Repeat);
    const plot::PlotData gaps = plotted(GapDisplay::Empty);
    ASSERT_EQ(gaps.columnCount(), 4U);
    ASSERT_EQ(repeated.columnCount(), 4U);
    // Column k holds the period that ends at k + 1 s.
    for (const plot::PlotData* data : {&repeated, &gaps}) {
        EXPECT_EQ(data->band(0, 0).low, 10);
        EXPECT_EQ(data->line(0, 0, 0).low, 10);
        EXPECT_EQ(data->line(0, 1, 3).low, 1);
        EXPECT_TRUE(data->band(0, 2).empty());
    }
    EXPECT_EQ(repeated.band(0, 1).low, 10);
    EXPECT_EQ(repeated.line(0, 1, 1).low, 1);
    EXPECT_TRUE(gaps.band(0, 1).empty());
    EXPECT_TRUE(gaps.line(0, 0, 1).empty());
    EXPECT_TRUE(gaps.line(0, 1, 1).empty());
}

} // namespace
