/*
 * Checks where a decimating processor puts its period boundaries and which values it injects
 * there. A table row lists steps, which run in order on a fresh harness, and the items they must
 * make the processor inject, rendered as text and compared in order. The window opens with an item
 * without values, at the first timestamp aligned down to the period; a boundary that a later item
 * passes then gets an item for the period ending there. Two further tests cover a pause over
 * thousands of boundaries and several processors fed in turn on one thread.
 */
#include "DecimatorHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <limits>

namespace drevane_test {
namespace {

using testing::ElementsAreArray;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// For a 64-bit type this is 18446744073709551615. With a period of 10, top - 15 and top - 5 are
// therefore boundaries, and the one after top - 5 cannot be represented.
constexpr unsigned long long top = std::numeric_limits<unsigned long long>::max();

using Step = std::function<void(DecimatorHarness&)>;

// Feeds nothing until the returned step runs. An item without values still moves time on, so a
// case can use one to close a period without adding to the next average.
Step at(unsigned long long ticks, const Values& itemValues = {})
{
    // Captures by copy, as the step outlives both this call and the temporary values passed to it.
    return [=](DecimatorHarness& h) { h.feed(ticks, itemValues); };
}

// Setting a policy drops the items gathered so far, even when it is Average, which the cases
// without this step already get. That is how lateItemAtTheFrontIsDiscarded makes the item at 95
// the first one in the list.
Step policy(DecimatingProcessor::DecimationPolicy decimationPolicy)
{
    return [=](DecimatorHarness& h) { h.processor->setDecimationPolicy(decimationPolicy); };
}

// The table below copies these two function objects while it is initialized, so they must stay
// defined above it.
const Step flush = [](DecimatorHarness& h) { h.processor->flush(); };
const Step stopItem = [](DecimatorHarness& h) { h.feedStop(); };

Step unrelatedAt(unsigned long long ticks)
{
    return [=](DecimatorHarness& h) { h.feedUnrelated(ticks); };
}

std::string stamped(unsigned long long ticks, const std::string& described = {})
{
    return std::to_string(ticks) + described;
}

struct WindowCase {
    const char* name;
    long long period;
    // Order matters as well as timestamps. In lateItemIsConsumedByTheFirstClosingThatReachesIt the
    // 100 at tick 95 arrives after 110 has closed, so it is averaged with the 2 from tick 114 and
    // gives 51 at 120.
    std::vector<Step> steps;
    // Covers the whole run, from the opening item on. A period still open after the last step
    // contributes nothing.
    std::vector<std::string> expected;

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }
};

class WindowTable : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowTable, InjectsTheExpectedItems)
{
    const WindowCase& c = GetParam();
    DecimatorHarness h;
    h.setPeriod(c.period);
    for (const Step& step : c.steps)
        ASSERT_NO_THROW(step(h));

    std::vector<std::string> described;
    // Takes the items themselves rather than the harness's text output, because the distances
    // checked below are not part of that text.
    for (const auto& item : h.recorder->takeItems()) {
        described.push_back(describe(*item));
        const auto period = Timespan::fromInteger(c.period);
        if (item->itemType() == stagingItemId<MeasuredQuantitiesItem>()) {
            EXPECT_EQ(item->distancesToNextItem(), DistancesToNextItem(period, period)) << described.back();
        }
    }
    EXPECT_THAT(described, ElementsAreArray(c.expected));
}

// An item closes only the boundaries before its own time, and on a boundary it counts for the
// period starting there. In workedExample 1 and 2 give 1.5 at 110, and 4 and 8 give 6 at 120. The
// item at 137 also passes 130, which repeats 6 because the pause brought no items; its own 16
// waits for 140, which is not reached. In periodWithoutItemsHasNoValues the item at 1200 closes
// 1100 only, so the one at 1250 closes 1200 without values.
const WindowCase windowCases[] = {
    {"workedExample",
     10,
     {at(103, values({{"a", 1}})), at(106, values({{"a", 2}})), at(110, values({{"a", 4}})),
      at(114, values({{"a", 8}})), at(137, values({{"a", 16}})), flush},
     {"100", "110 a=1.5", "120 a=6", "130 a=6", "stop"}},
    {"firstItemOnAMultipleOpensThere", 10, {at(120, values({{"a", 1}}))}, {"120"}},
    {"firstItemAlignsDown", 1000, {at(1234567, values({{"a", 1}})), at(1234999)}, {"1234000"}},
    {"itemOnTheBoundaryBelongsToTheNextPeriod",
     10,
     {at(103, values({{"a", 1}})), at(110, values({{"a", 2}})), at(111, values({{"a", 3}})), at(125)},
     {"100", "110 a=1", "120 a=2.5"}},
    {"pauseRepeatsTheClosedPeriod",
     100,
     {at(1025, values({{"a", 1}})), at(1060, values({{"a", 2}})), at(1350, values({{"a", 5}}))},
     {"1000", "1100 a=1.5", "1200 a=1.5", "1300 a=1.5"}},
    {"periodWithoutItemsHasNoValues",
     100,
     {at(1025, values({{"a", 1}})), at(1200, values({{"a", 2}})), at(1250)},
     {"1000", "1100 a=1", "1200"}},
    {"lateItemIsConsumedWithThePeriodBehindIt",
     10,
     {at(103, values({{"a", 1}})), at(95, values({{"a", 100}})), at(114)},
     {"100", "110 a=50.5"}},
    {"lateItemIsConsumedByTheFirstClosingThatReachesIt",
     10,
     {at(103, values({{"a", 1}})), at(114, values({{"a", 2}})), at(95, values({{"a", 100}})), at(125)},
     {"100", "110 a=1", "120 a=51"}},
    {"lateItemAtTheFrontIsDiscarded",
     10,
     {at(103, values({{"a", 1}})), policy(DecimatingProcessor::Average), at(95, values({{"a", 100}})),
      at(104, values({{"a", 3}})), at(114)},
     {"100", "110 a=3"}},
    {"nanValuesAreLeftOut",
     10,
     {at(103, values({{"a", nan}, {"b", 1}})), at(105, values({{"a", nan}, {"b", 3}})), at(112)},
     {"100", "110 b=2"}},
    {"periodOfOnlyNaNHasNoValues", 10, {at(103, values({{"a", nan}})), at(112)}, {"100", "110"}},
    {"averageOfOppositeInfinitiesIsLeftOut",
     10,
     {at(103, values({{"a", inf}, {"b", 2}})), at(104, values({{"a", -inf}, {"b", 4}})), at(112)},
     {"100", "110 b=3"}},
    {"partialQuantitiesUseTheirOwnItems",
     10,
     {at(103, values({{"a", 1}, {"b", 10}})), at(104, values({{"a", 3}})), at(112)},
     {"100", "110 a=2 b=10"}},
    // The third item carries as many quantities as there are lists, but not the same ones.
    {"itemSwappingOneQuantityForAnotherCountsEachValueOnce",
     10,
     {at(103, values({{"a", 1}})), at(104, values({{"a", 2}, {"b", 10}})), at(105, values({{"a", 3}, {"c", 7}})),
      at(112)},
     {"100", "110 a=2 b=10 c=7"}},
    {"lastTakesTheLatestValueOfEachQuantity",
     10,
     {policy(DecimatingProcessor::Last), at(103, values({{"a", 1}})), at(104, values({{"a", 2}, {"b", 5}})),
      at(105, values({{"a", nan}, {"b", 6}})), at(112)},
     {"100", "110 a=2 b=6"}},
    {"flushInjectsOnlyAStopAndTheWindowGoesOn",
     10,
     {at(103, values({{"a", 1}})), flush, at(104, values({{"a", 3}})), at(112), flush},
     {"100", "stop", "110 a=2", "stop"}},
    {"policyChangeKeepsTheBoundaryAndDropsEarlierItems",
     10,
     {at(103, values({{"a", 1}})), at(105, values({{"a", 9}})), policy(DecimatingProcessor::Max),
      at(107, values({{"a", 3}})), at(108, values({{"a", 0}})), at(112)},
     {"100", "110 a=3"}},
    {"otherItemsChangeNothing",
     10,
     {stopItem, unrelatedAt(95), at(103, values({{"a", 1}})), stopItem, unrelatedAt(150), at(112)},
     {"100", "110 a=1"}},
    // The zero timestamp is also the null one; the window still opens there only once.
    {"zeroTimestampOpensTheWindowOnce",
     10,
     {at(0, values({{"a", 1}})), at(0, values({{"a", 2}})), at(7, values({{"a", 3}})), at(12)},
     {"0", "10 a=2"}},
    {"itemBeforeTheFirstPeriodEndOpensAtZeroOnce",
     10,
     {at(5, values({{"a", 1}})), at(3, values({{"a", 3}})), at(12), at(21)},
     {"0", "10 a=2", "20"}},
    // Items that sit exactly on a boundary passed by a later closing carry their own period.
    {"boundaryItemKeepsItsPeriodWhenSeveralBoundariesPass",
     10,
     {at(3, values({{"a", 1}})), at(10, values({{"a", 2}})), at(25, values({{"a", 3}}))},
     {"0", "10 a=1", "20 a=2"}},
    {"boundaryItemsThenAPauseRepeatTheirPeriod",
     10,
     {at(103, values({{"a", 1}})), at(110, values({{"a", 2}})), at(110, values({{"a", 4}})),
      at(145, values({{"a", 3}}))},
     {"100", "110 a=1", "120 a=3", "130 a=3", "140 a=3"}},
    // A period reaching past the last timestamp never ends: nothing wraps around.
    {"periodPastTheLastTimestampNeverCloses",
     10,
     {at(top - 5, values({{"a", 1}})), at(top, values({{"a", 2}})), at(top)},
     {stamped(top - 5)}},
    {"closesUpToTheLastTimestamp",
     10,
     {at(top - 15, values({{"a", 1}})), at(top, values({{"a", 2}})), at(top)},
     {stamped(top - 15), stamped(top - 5, " a=1")}},
    {"pauseUntilTheLastTimestamp",
     1LL << 62,
     {at(1, values({{"a", 1}})), at(top)},
     {"0", stamped(1ULL << 62, " a=1"), stamped(2ULL << 62, " a=1"), stamped(3ULL << 62, " a=1")}},
};

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(DecimationWindowTest, WindowTable, testing::ValuesIn(windowCases),
                         [](const testing::TestParamInfo<WindowCase>& param) { return std::string(param.param.name); });

TEST(DecimationWindowTest, LongPauseAtAShortPeriodInjectsEveryBoundaryInOneCall)
{
    DecimatorHarness h;
    h.setPeriod(1);
    h.feed(5, values({{"a", 1}}));
    // Empties the recorder of the opening item at 5, so that only what the next call injects is
    // counted.
    h.output();
    h.feed(10006);
    const auto items = h.recorder->takeItems();
    // The boundaries are 6 to 10005. The one at 10006 stays open, since an item does not close the
    // boundary it sits on.
    ASSERT_EQ(items.size(), 10000u);
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(describe(*items[i]), stamped(6 + i, " a=1"));
}

// The decimators of one thread lend each other the room of their value lists, never values: each
// gives what it gives alone, through long periods and short ones, with a quantity that stops and
// one that starts.
TEST(DecimationWindowTest, DecimatorsOfOneThreadGiveWhatEachGivesAlone)
{
    // Items per period, one tick apart. No entry may exceed the period of 1000 ticks, or items
    // would run into the next period; the 1000 here fills its period completely.
    const std::vector<int> periodLengths{400, 3, 700, 1, 300, 2, 1000, 5};
    // Each stream's values are its own, set apart by `stream`.
    const auto feedStreams = [&periodLengths](const std::vector<std::pair<DecimatorHarness*, int>>& streams) {
        int item = 0;
        for (std::size_t period = 0; period < periodLengths.size(); ++period) {
            for (int inPeriod = 0; inPeriod < periodLengths[period]; ++inPeriod, ++item) {
                for (const auto& [harness, stream] : streams) {
                    // A stream has 2411 items, fewer than the 100'000 between streams, so no value
                    // of "a" occurs in two of them and a borrowed one would show up.
                    const double value = stream * 100'000.0 + item;
                    Values itemValues = values({{"a", value}});
                    // "b" stops after the fourth period and "c" starts in it, so both occur
                    // together in that period's single item.
                    if (period < 4)
                        itemValues.insert(quantity("b"), -value);
                    if (period >= 3)
                        itemValues.insert(quantity("c"), value / 2);
                    harness->feed(period * 1000 + static_cast<unsigned long long>(inPeriod), itemValues);
                }
            }
        }
        // One tick past the last boundary, because an item at exactly 8000 would leave the period
        // ending there open.
        for (const auto& [harness, stream] : streams)
            harness->feed(periodLengths.size() * 1000 + 1);
    };
    const std::vector<DecimatingProcessor::DecimationPolicy> policies{
        DecimatingProcessor::Average, DecimatingProcessor::Last, DecimatingProcessor::Median};
    std::vector<std::unique_ptr<DecimatorHarness>> together;
    std::vector<std::pair<DecimatorHarness*, int>> streams;
    for (std::size_t stream = 0; stream < policies.size(); ++stream) {
        together.push_back(std::make_unique<DecimatorHarness>());
        together.back()->setPeriod(1000);
        together.back()->processor->setDecimationPolicy(policies[stream]);
        // The raw pointer stays valid while the vector grows, as only the owning pointers move,
        // not the harnesses.
        streams.emplace_back(together.back().get(), static_cast<int>(stream));
    }
    feedStreams(streams);
    for (std::size_t stream = 0; stream < policies.size(); ++stream) {
        DecimatorHarness alone;
        alone.setPeriod(1000);
        alone.processor->setDecimationPolicy(policies[stream]);
        // Passes the same stream number as in the shared run, so the values are identical and only
        // the company differs.
        feedStreams({{&alone, static_cast<int>(stream)}});
        const std::vector<std::string> output = alone.output();
        // Eight closed periods and the opening item. The count also keeps two empty outputs from
        // passing as equal.
        EXPECT_EQ(output.size(), periodLengths.size() + 1);
        EXPECT_EQ(together[stream]->output(), output) << "policy " << policies[stream];
    }
}

} // namespace
} // namespace drevane_test
