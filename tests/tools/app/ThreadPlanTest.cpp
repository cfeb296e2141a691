#include "app/ThreadPlan.h"

#include <gtest/gtest.h>

using namespace quorvel::drevane::decimate;

namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;

PlannedInput csvOf(std::optional<std::uint64_t> bytes, bool segmentable = true)
{
    PlannedInput input;
    input.bytes = bytes;
    input.segmentable = segmentable;
    return input;
}

TEST(ThreadPlanTest, NeverUsesMoreThreadsThanAllowedAndFewerChunksThanTheyCanHold)
{
    for (const unsigned threads : {1U, 2U, 3U, 4U, 15U, 64U})
        for (const std::optional<std::uint64_t> bytes :
             {std::optional<std::uint64_t>{}, std::optional{mebibyte}, std::optional{2048 * mebibyte}}) {
            for (const bool segmentable : {false, true}) {
                const ThreadPlan plan = planThreads(threads, csvOf(bytes, segmentable));
                EXPECT_GE(plan.threads, 1U);
                EXPECT_LE(plan.threads, threads);
                EXPECT_GE(plan.tokens, plan.threads) << threads;
                // Segments keep two to four chunks in flight for each thread that decimates them.
                EXPECT_LE(plan.tokens, plan.segmented ? 4 * plan.threads : plan.threads + 2) << threads;
                if (plan.segmented) {
                    EXPECT_GE(plan.tokens, 2 * (plan.threads - 1)) << threads;
                }
            }
        }
}

// Several policies make a segment's decimation outlast the parsing of the chunks after it: more
// small chunks in flight then, while a pipe's large chunks stay within the same bytes.
TEST(ThreadPlanTest, SeveralPoliciesKeepMoreSmallChunksInFlight)
{
    const auto withDecimators = [](PlannedInput input, std::size_t decimators) {
        input.decimators = decimators;
        return input;
    };
    const PlannedInput file = csvOf(150 * mebibyte);
    EXPECT_EQ(planThreads(4, withDecimators(file, 4)).threads, planThreads(4, file).threads);
    EXPECT_GT(planThreads(4, withDecimators(file, 4)).tokens, planThreads(4, file).tokens);
    const PlannedInput pipe = csvOf(std::nullopt);
    EXPECT_EQ(planThreads(4, withDecimators(pipe, 4)).tokens, planThreads(4, pipe).tokens);
}

// Segments need a thread to take the rows and two to cut and decimate them; a log's lines, a
// picture and time jumps come from one pipeline.
TEST(ThreadPlanTest, SegmentsWhereTheOutputAllowsAndThereAreThreadsForThem)
{
    EXPECT_TRUE(planThreads(3, csvOf(2048 * mebibyte)).segmented);
    EXPECT_FALSE(planThreads(2, csvOf(2048 * mebibyte)).segmented);
    EXPECT_FALSE(planThreads(1, csvOf(2048 * mebibyte)).segmented);
    const ThreadPlan onePipeline = planThreads(15, csvOf(2048 * mebibyte, false));
    EXPECT_FALSE(onePipeline.segmented);
    EXPECT_EQ(onePipeline.threads, 15U);
}

// Two threads share segments, the one that takes the rows decimating some of them, where a row
// takes longer to decimate than to parse and reading a file never keeps that thread waiting.
TEST(ThreadPlanTest, TwoThreadsShareSegmentsWhereDecimatingOutweighsParsing)
{
    struct Case {
        double bytesPerRow;
        std::size_t quantities;
        std::size_t decimators;
        bool readsNeverWait;
        bool shared;
    };
    const Case cases[] = {{16, 1, 1, true, true},    {160, 8, 1, true, false}, {160, 8, 4, true, true},
                          {160, 8, 4, false, false}, {400, 1, 1, true, false}, {16, 1, 1, false, false}};
    for (const Case& shape : cases) {
        PlannedInput input = csvOf(80 * mebibyte);
        input.bytesPerRow = shape.bytesPerRow;
        input.quantities = shape.quantities;
        input.decimators = shape.decimators;
        input.readsNeverWait = shape.readsNeverWait;
        const ThreadPlan plan = planThreads(2, input);
        EXPECT_EQ(plan.segmentsHere, shape.shared) << shape.bytesPerRow << " " << shape.quantities;
        EXPECT_EQ(plan.segmented, shape.shared) << shape.bytesPerRow << " " << shape.quantities;
        EXPECT_FALSE(planThreads(3, input).segmentsHere);
        EXPECT_FALSE(planThreads(1, input).segmented);
    }
    // A small file still takes the threads a small input takes.
    PlannedInput small = csvOf(mebibyte);
    small.bytesPerRow = 16;
    small.readsNeverWait = true;
    EXPECT_EQ(planThreads(15, small).threads, 3U);
}

// A small input is read before more threads would pay for their memory; a large one gets them,
// and one of unknown size is planned as a large one.
TEST(ThreadPlanTest, TakesThreadsByTheInputsSize)
{
    EXPECT_EQ(planThreads(15, csvOf(mebibyte)).threads, 3U);
    EXPECT_EQ(planThreads(15, csvOf(60 * mebibyte)).threads, 5U);
    EXPECT_GE(planThreads(15, csvOf(2048 * mebibyte)).threads, 11U);
    EXPECT_EQ(planThreads(15, csvOf(std::nullopt)).threads, planThreads(15, csvOf(2048 * mebibyte)).threads);
}

// Each thread that decimates segments holds a period's values: a large input of wide rows or long
// periods gets fewer of them, never fewer than segments need; several policies, whose speed needs
// the threads, and one pipeline's rows get every thread the input's size pays for.
TEST(ThreadPlanTest, TakesFewerThreadsForSegmentsTheMoreValuesTheyHold)
{
    const auto shaped = [](std::size_t quantities, std::size_t decimators, bool segmentable = true) {
        PlannedInput input = csvOf(2048 * mebibyte, segmentable);
        input.quantities = quantities;
        input.decimators = decimators;
        return input;
    };
    const unsigned narrow = planThreads(15, shaped(1, 1)).threads;
    const unsigned wide = planThreads(15, shaped(64, 1)).threads;
    EXPECT_LT(wide, planThreads(15, shaped(8, 1)).threads);
    EXPECT_LT(planThreads(15, shaped(8, 1)).threads, narrow);
    EXPECT_EQ(planThreads(15, shaped(8, 3)).threads, 15U);
    EXPECT_GE(wide, 3U);
    PlannedInput shortPeriods = shaped(8, 1);
    shortPeriods.rowsPerPeriod = 50;
    PlannedInput longPeriods = shortPeriods;
    longPeriods.rowsPerPeriod = 5000;
    EXPECT_EQ(planThreads(15, shortPeriods).threads, 15U);
    EXPECT_LT(planThreads(15, longPeriods).threads, planThreads(15, shaped(8, 1)).threads);

    const ThreadPlan widest = planThreads(15, shaped(100000, 1));
    EXPECT_EQ(widest.threads, 3U);
    EXPECT_TRUE(widest.segmented);
    EXPECT_EQ(planThreads(2, shaped(100000, 1)).threads, 2U);
    EXPECT_EQ(planThreads(15, shaped(100000, 1, false)).threads, 15U);
    // A smaller input holds less, down to a floor that a short input's threads stay within.
    EXPECT_LE(planThreads(15,
                          [&] {
                              PlannedInput input = shaped(64, 1);
                              input.bytes = 100 * mebibyte;
                              return input;
                          }())
                  .threads,
              wide);
}

// A chunk's rows hold 8 bytes a cell: narrow rows get shorter chunks, which hold no more rows' room
// than the largest chunk holds of wide rows; wide rows keep the size planned.
TEST(ThreadPlanTest, NarrowRowsGetChunksThatHoldNoMoreRowsThanWideOnes)
{
    constexpr std::size_t kibibyte = 1024;
    struct Case {
        std::size_t planned;
        double bytesPerRow;
        std::size_t quantities;
        std::size_t expected;
    };
    for (const Case& shape : {Case{48 * kibibyte, 170, 8, 48 * kibibyte}, Case{48 * kibibyte, 14.5, 1, 22272},
                              Case{64 * kibibyte, 16, 1, 24 * kibibyte}, Case{48 * kibibyte, 2, 1, 4 * kibibyte},
                              Case{2 * kibibyte, 2, 1, 2 * kibibyte}, Case{16 * kibibyte, 80, 8, 16 * kibibyte}})
        EXPECT_EQ(chunkBytesForRows(shape.planned, shape.bytesPerRow, shape.quantities), shape.expected)
            << shape.bytesPerRow << " bytes a row of " << shape.quantities;
}

} // namespace
