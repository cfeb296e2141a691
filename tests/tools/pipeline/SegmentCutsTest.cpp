// Where the rows may be cut: each sequence gives, row by row, how many of the last rows a fresh
// pipeline must be fed for a cut after that row (0: no cut there).
#include "pipeline/SegmentCuts.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace quorvel::drevane::decimate;

namespace {

constexpr unsigned long long largest = std::numeric_limits<unsigned long long>::max();

struct CutCase {
    const char* name;
    unsigned long long period;
    // Each row's time, and what take() gives for it.
    std::vector<std::pair<unsigned long long, std::size_t>> rows;
};

const CutCase cutCases[] = {
    {"FirstRowNeverCuts", 10, {{15, 0}, {17, 0}}},
    {"BoundaryRowThenLaterRowsOfItsPeriod", 10, {{5, 0}, {10, 0}, {12, 2}, {12, 3}, {19, 4}, {20, 0}, {21, 2}}},
    {"PeriodEnteredPastItsStart", 10, {{5, 0}, {13, 1}, {14, 2}}},
    {"PeriodEnteredByAGapOfManyPeriods", 10, {{5, 0}, {9, 0}, {4007, 1}, {4009, 2}}},
    {"OnlyTheBoundaryRowIsNotEnough", 10, {{5, 0}, {10, 0}, {10, 0}, {20, 0}, {30, 0}}},
    // An earlier row of the same period only adds to the warm-up.
    {"EarlierRowInsideThePeriod", 10, {{5, 0}, {15, 1}, {12, 2}, {18, 3}}},
    // A row before the period starts a period of its own that later rows already passed; coming
    // back, the period holds no clean start until a later one begins.
    {"EarlierRowBeforeThePeriod", 10, {{5, 0}, {15, 1}, {3, 0}, {17, 0}, {18, 0}, {25, 1}}},
    {"EarlierRowOnTheBoundary", 10, {{5, 0}, {15, 1}, {10, 2}, {16, 3}}},
    {"RowsRepeatingATime", 10, {{5, 0}, {11, 1}, {11, 2}, {11, 3}}},
    {"PeriodOfOneTickNeverCuts", 1, {{5, 0}, {6, 0}, {8, 0}, {8, 0}}},
    // The last timestamp ends in 5: the period [..600, ..610) ends before it, the one at ..610
    // reaches past it and never closes.
    {"PeriodsNearTheLargestTimestamp",
     10,
     {{largest - 20, 0}, {largest - 13, 1}, {largest - 5, 0}, {largest - 4, 0}, {largest, 0}}},
    // With a period of 5 the last timestamp starts a period: the one before it ends exactly there.
    {"PeriodEndingOnTheLargestTimestamp", 5, {{largest - 7, 0}, {largest - 3, 1}, {largest, 0}}},
};

TEST(SegmentCutsTest, WarmUpRowsOfEachRow)
{
    for (const CutCase& cutCase : cutCases) {
        SCOPED_TRACE(cutCase.name);
        SegmentCuts cuts(cutCase.period);
        for (std::size_t index = 0; index < cutCase.rows.size(); ++index) {
            SCOPED_TRACE(testing::Message() << "row " << index << " at " << cutCase.rows[index].first);
            EXPECT_EQ(cuts.take(cutCase.rows[index].first, index + 1), cutCase.rows[index].second);
        }
    }
}

} // namespace
