/*
 * Feeds PlotData with band and policy values stamped with the end of their period and checks the
 * columns that come out. The tests turn period indices into such times with boundaryOf and read
 * the columns back as time limits and value ranges. Where far more periods arrive than columns are
 * allowed, columns must merge while values still come in, and two of the tests rebuild the
 * expected hulls from their own input to compare. The last two tests cover input that is ignored
 * or counts as missing.
 */
#include "plot/PlotData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate::plot;

namespace {

constexpr unsigned long long period = 10'000'000;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A value carries the time at which its period ended, so period 0 is stamped 10'000'000 and covers
// the times from 0 up to but not including that.
unsigned long long boundaryOf(unsigned long long periodIndex)
{
    return (periodIndex + 1) * period;
}

// The bounds of an empty range are not looked at. A failed ASSERT returns from this helper alone,
// so the calling test goes on to its next column.
void expectSameRange(const ValueRange& actual, const ValueRange& expected)
{
    ASSERT_EQ(actual.empty(), expected.empty());
    if (!expected.empty()) {
        EXPECT_EQ(actual.low, expected.low);
        EXPECT_EQ(actual.high, expected.high);
    }
}

// Items of three decimators (min, max, one policy) in a random interleaving, some periods
// empty: every column must hold exactly the hull of the periods it covers.
TEST(PlotDataTest, MergedColumnsHoldTheHullOfTheirPeriodsInAnyOrderOfArrival)
{
    constexpr std::size_t periods = 1000;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> values(-50, 50);
    std::vector<double> minima(periods), maxima(periods), averages(periods);
    for (std::size_t k = 0; k < periods; ++k) {
        // Gaps of five periods: 0 to 4, 97 to 101 and so on. The data thus begins with missing
        // values, yet the time range checked below still starts at the first of them.
        const bool empty = k % 97 < 5;
        minima[k] = empty ? nan : values(random);
        maxima[k] = empty ? nan : minima[k] + 10;
        averages[k] = empty ? nan : minima[k] + 4;
    }
    struct Arrival {
        int decimator;
        std::size_t period;
    };
    std::vector<Arrival> arrivals;
    for (std::size_t k = 0; k < periods; ++k) {
        for (int decimator = 0; decimator < 3; ++decimator) {
            arrivals.push_back({decimator, k + 300}); // a later origin, to exercise odd alignment
        }
    }
    // The minimum and maximum of one period can now arrive far apart, so a column must still
    // accept values after it was merged, and periods earlier than the first arrival must extend
    // the columns at the front.
    std::shuffle(arrivals.begin(), arrivals.end(), random);

    PlotData data({"a"}, {"average"}, period, 16);
    for (const Arrival& arrival : arrivals) {
        const std::size_t k = arrival.period - 300;
        if (arrival.decimator == 2) {
            data.addPolicyValue(0, 0, boundaryOf(arrival.period), averages[k]);
        } else {
            data.addBandValue(0, boundaryOf(arrival.period), arrival.decimator == 0 ? minima[k] : maxima[k]);
        }
        // Checked after every arrival, since the bound has to hold while data comes in and not
        // only at the end.
        ASSERT_LE(data.columnCount(), data.maxColumns());
    }

    EXPECT_EQ(data.timeBegin(), 300 * period);
    EXPECT_EQ(data.timeEnd(), (300 + periods) * period);
    // Each column must begin where the one before it ended, from the start of the data to its end,
    // so no period is lost or covered twice.
    unsigned long long covered = data.timeBegin();
    for (std::size_t column = 0; column < data.columnCount(); ++column) {
        ASSERT_EQ(data.columnBegin(column), covered);
        covered = data.columnEnd(column);
        ValueRange band, line;
        // Column limits are times; divided by the period they become indices, with the end
        // exclusive. Subtracting 300 leads back to the position in the vectors.
        for (unsigned long long k = data.columnBegin(column) / period; k < data.columnEnd(column) / period; ++k) {
            band.include(minima[k - 300]);
            band.include(maxima[k - 300]);
            line.include(averages[k - 300]);
        }
        expectSameRange(data.band(0, column), band);
        expectSameRange(data.line(0, 0, column), line);
    }
    EXPECT_EQ(covered, data.timeEnd());
}

TEST(PlotDataTest, ColumnsStayWithinTheirBoundWhileTenMillionPeriodsArrive)
{
    // Both quantities share one set of columns, though each receives only one kind of value here.
    PlotData data({"a", "b"}, {"average", "last"}, period, 3200);
    std::size_t mostColumns = 0;
    for (unsigned long long k = 0; k < 10'000'000; ++k) {
        const double value = static_cast<double>(k % 1000);
        data.addBandValue(0, boundaryOf(k), value);
        data.addPolicyValue(1, 1, boundaryOf(k), value);
        mostColumns = std::max(mostColumns, data.columnCount());
    }
    EXPECT_LE(mostColumns, 3200U);
    EXPECT_GE(data.columnCount(), 1600U); // merging halves the columns, no more
    // 3200 columns of 2048 periods hold only 6'553'600, so the width has to double once more:
    // 10'000'000 / 4096 gives 2442 columns, which lies between the two bounds above.
    EXPECT_EQ(data.periodsPerColumn(), 4096U);
}

// A spike of one period among a million reaches the top of its column's band.
TEST(PlotDataTest, ASpikeOfOnePeriodSurvivesMerging)
{
    PlotData data({"a"}, {"average"}, period, 1600);
    constexpr unsigned long long spike = 654'321;
    for (unsigned long long k = 0; k < 1'000'000; ++k) {
        data.addBandValue(0, boundaryOf(k), k == spike ? 100.0 : 1.0);
    }
    std::size_t spikeColumns = 0;
    for (std::size_t column = 0; column < data.columnCount(); ++column) {
        // A column covers its begin but not its end, so a spike at the very start of a column
        // belongs to that one alone and the count below comes to exactly 1.
        const bool holdsSpike = data.columnBegin(column) <= spike * period && spike * period < data.columnEnd(column);
        EXPECT_EQ(data.band(0, column).high, holdsSpike ? 100.0 : 1.0);
        spikeColumns += holdsSpike ? 1 : 0;
    }
    EXPECT_EQ(spikeColumns, 1U);
}

// Every start, odd or even, and a spike in every period: however the pairs fall when columns
// merge (the first column odd, pairing with one before the data), the spike stays in the column
// that covers its period, and every column holds the hull of its own periods. Periods arrive in
// time order and in reverse, which grows the columns at the back or at the front.
TEST(PlotDataTest, MergingKeepsASpikeOfOnePeriodWhereverTheColumnsStart)
{
    // An even and an odd limit. Up to four or five periods fit without merging, while 24 need
    // several rounds of it.
    for (const std::size_t maxColumns : {4U, 5U}) {
        for (const bool reverse : {false, true}) {
            for (unsigned long long origin = 0; origin < 9; ++origin) {
                for (unsigned long long periods = 1; periods <= 24; ++periods) {
                    for (unsigned long long spike = 0; spike < periods; ++spike) {
                        PlotData data({"a"}, {"average"}, period, maxColumns);
                        for (unsigned long long i = 0; i < periods; ++i) {
                            // In reverse, three periods arrive as 2, 1, 0.
                            const unsigned long long k = reverse ? periods - 1 - i : i;
                            // The other periods carry their own index, at most 23, so the spike
                            // stands out and a period merged into the wrong column can show in the
                            // hull.
                            data.addBandValue(0, boundaryOf(origin + k), k == spike ? 100.0 : static_cast<double>(k));
                        }
                        const auto valueOf = [&](unsigned long long k) {
                            return k == spike ? 100.0 : static_cast<double>(k);
                        };
                        const std::string where = std::to_string(maxColumns) + " columns, origin " +
                                                  std::to_string(origin) + ", " + std::to_string(periods) +
                                                  " periods, spike at " + std::to_string(spike) +
                                                  (reverse ? ", reversed" : "");
                        // The loops run 10'800 combinations in one test; the trace adds the
                        // failing one to each message.
                        SCOPED_TRACE(where);
                        ASSERT_LE(data.columnCount(), maxColumns);
                        ASSERT_EQ(data.timeBegin(), origin * period);
                        ASSERT_EQ(data.timeEnd(), (origin + periods) * period);
                        unsigned long long covered = data.timeBegin();
                        bool spikeSeen = false;
                        for (std::size_t column = 0; column < data.columnCount(); ++column) {
                            ASSERT_EQ(data.columnBegin(column), covered) << "column " << column;
                            covered = data.columnEnd(column);
                            ValueRange hull;
                            // The end of this column is already in covered, which serves as the
                            // exclusive limit.
                            for (unsigned long long k = data.columnBegin(column) / period; k < covered / period; ++k) {
                                hull.include(valueOf(k - origin));
                            }
                            expectSameRange(data.band(0, column), hull);
                            spikeSeen = spikeSeen || data.band(0, column).high == 100.0;
                        }
                        ASSERT_EQ(covered, data.timeEnd());
                        ASSERT_TRUE(spikeSeen);
                    }
                }
            }
        }
    }
}

TEST(PlotDataTest, QuantitiesBeyondTwelveAreLeftOutAndIgnored)
{
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) {
        names.push_back("q" + std::to_string(i));
    }
    // Of the names q0 to q13 the first twelve get panels, and the last two are only reported by
    // name.
    PlotData data(names, {"average"}, period, 100);
    EXPECT_EQ(data.plottedQuantities().size(), PlotData::maxPanels);
    EXPECT_EQ(data.leftOutQuantities(), (std::vector<std::string>{"q12", "q13"}));
    // Index 13 belongs to a quantity that was left out. Neither of these calls may record even its
    // period, or the data would no longer be empty.
    data.addBandValue(13, boundaryOf(0), 1.0);
    data.addPolicyValue(0, 5, boundaryOf(0), 1.0); // no such policy
    EXPECT_TRUE(data.empty());
}

TEST(PlotDataTest, MissingValuesAreGapsThatStillTakeTime)
{
    PlotData data({"a", "b"}, {"average"}, period, 100);
    data.addBandValue(0, period / 2, 1.0); // the processor's start: no period ended
    EXPECT_TRUE(data.empty());
    data.addBandValue(0, boundaryOf(4), 1.0);
    // Infinity counts as missing just as NaN does, but its period still takes its place in time.
    data.addPolicyValue(0, 0, boundaryOf(5), std::numeric_limits<double>::infinity());
    data.addPolicyValue(1, 0, boundaryOf(9), nan);
    EXPECT_EQ(data.timeBegin(), 4 * period);
    // The NaN of the second quantity at period 9 moves the end to 10 periods, although the last
    // usable value belongs to period 4.
    EXPECT_EQ(data.timeEnd(), 10 * period);
    EXPECT_TRUE(data.hasValues(0));
    EXPECT_FALSE(data.hasValues(1));
    // Six periods fit into 100 columns unmerged, so column n is period 4 + n: column 1 is the
    // infinite value of period 5, and column 5 the NaN of period 9.
    EXPECT_TRUE(data.line(0, 0, 1).empty());
    EXPECT_TRUE(data.band(1, 5).empty());
}

} // namespace
