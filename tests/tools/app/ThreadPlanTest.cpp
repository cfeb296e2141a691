#include "app/ThreadPlan.h"

#include <gtest/gtest.h>

using namespace quorvel::drevane::decimate;

namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;

// A recording of `quantities` short values at 1 kHz, decimated by the second (in ms ticks).
PlannedInput recording(std::optional<std::uint64_t> bytes, std::size_t quantities, std::size_t bytesPerRow = 17)
{
    PlannedInput input;
    input.bytes = bytes;
    input.sample = {1000 * bytesPerRow, 1000, 999};
    input.quantities = quantities;
    input.period = 1000;
    input.segmentable = true;
    return input;
}

TEST(ThreadPlanTest, NeverUsesMoreThreadsThanAllowed)
{
    for (const unsigned threads : {2U, 3U, 4U, 15U, 64U})
        for (const std::size_t quantities : {1U, 8U, 64U})
            for (const std::optional<std::uint64_t> bytes :
                 {std::optional<std::uint64_t>{}, std::optional{mebibyte}, std::optional{2048 * mebibyte}}) {
                const ThreadPlan plan = planThreads(threads, recording(bytes, quantities));
                EXPECT_GE(plan.parsers, 1U);
                EXPECT_LE(plan.parsers + plan.workers + 1, threads) << threads << " threads, " << quantities;
            }
}

TEST(ThreadPlanTest, OnePipelineWhereTheOutputFollowsTheRowsOneByOne)
{
    PlannedInput input = recording(2048 * mebibyte, 1);
    input.segmentable = false;
    const ThreadPlan plan = planThreads(15, input);
    EXPECT_EQ(plan.workers, 0U);
    EXPECT_EQ(plan.parsers, 14U);
    EXPECT_EQ(planThreads(2, recording(2048 * mebibyte, 1)).workers, 0U);
}

unsigned threadsOf(const ThreadPlan& plan)
{
    return plan.parsers + plan.workers + 1;
}

// A small input is read before more threads would pay for their memory; a large one gets them,
// and one of unknown size is planned as a large one.
TEST(ThreadPlanTest, TakesThreadsByTheInputsSize)
{
    EXPECT_EQ(threadsOf(planThreads(15, recording(mebibyte, 1))), 3U);
    const ThreadPlan large = planThreads(15, recording(2048 * mebibyte, 8, 158));
    EXPECT_GE(threadsOf(large), 12U);
    const ThreadPlan unknown = planThreads(15, recording(std::nullopt, 8, 158));
    EXPECT_EQ(unknown.parsers, large.parsers);
    EXPECT_EQ(unknown.workers, large.workers);
}

// Long values cost parsing, many quantities cost the pipelines.
TEST(ThreadPlanTest, SharesThreadsByWhatARowCosts)
{
    const ThreadPlan longValues = planThreads(15, recording(2048 * mebibyte, 8, 158));
    EXPECT_GT(longValues.parsers, longValues.workers);
    // Ten rows a period: the pipelines hold little.
    PlannedInput oneShortValue = recording(2048 * mebibyte, 1, 10);
    oneShortValue.period = 10;
    const ThreadPlan plan = planThreads(15, oneShortValue);
    EXPECT_GT(plan.workers, plan.parsers);
}

// Each pipeline holds its period's rows: wide rows or long periods on an input of modest size
// leave one pipeline, and however large the input, the pipelines' rows stay within a bound.
TEST(ThreadPlanTest, AddsPipelinesOnlyWhileTheirRowsStaySmallBesideTheInput)
{
    EXPECT_EQ(planThreads(15, recording(2048 * mebibyte, 8, 158)).workers,
              planThreads(15, recording(200 * 1024 * mebibyte, 8, 158)).workers);
    EXPECT_EQ(planThreads(15, recording(96 * mebibyte, 16, 100)).workers, 1U);
    PlannedInput longPeriod = recording(2048 * mebibyte, 1);
    longPeriod.period = 3600 * 1000;
    EXPECT_EQ(planThreads(15, longPeriod).workers, 1U);
    EXPECT_EQ(planThreads(15, recording(80 * mebibyte, 1)).workers, 2U);
}

} // namespace
