/*
 * Calls the reductions straight on vectors of doubles, with no processor or timestamps involved.
 * Each reduction receives its vector by non-const reference, so the tests look at two things: the
 * value returned and what the call left in the vector. Median alone may reorder its input; the
 * table test holds the others to leaving theirs untouched. Results are compared as bit patterns
 * where the sign of a zero matters. Small hand-made cases come first, then overflow against a
 * wider type, then the median's selection against a full sort.
 */
#include "decimation/DecimationReductions_p.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Access = quorvel::staging::DecimationReductions;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The largest finite double: adding two of these already gives infinity.
constexpr double dmax = std::numeric_limits<double>::max();

// The operator == calls -0.0 equal to 0.0 and a NaN unequal to itself; the bit pattern tells the
// zeros apart and lets a NaN match. Copying with memcpy avoids reading a double through a pointer
// of another type, which the language does not allow.
std::uint64_t bits(double value)
{
    std::uint64_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& values)
{
    std::vector<std::uint64_t> result;
    for (const double value : values)
        result.push_back(bits(value));
    return result;
}

// Equal for two vectors that hold the same values in any order, NaN and signed zeros included.
std::vector<std::uint64_t> sortedBits(const std::vector<double>& values)
{
    // Sorts the patterns as integers, not the doubles: NaN has no place in the order of doubles,
    // and std::sort needs a consistent one.
    std::vector<std::uint64_t> result = bitsOf(values);
    std::sort(result.begin(), result.end());
    return result;
}

struct NamedReduction {
    const char* name;
    Access::Reduction reduce;
};

// The empty and one-value tests loop over this table, so a reduction left out of it gets neither
// check.
const NamedReduction allReductions[] = {
    {"average", Access::average}, {"min", Access::min},     {"max", Access::max},
    {"median", Access::median},   {"last", Access::last},   {"count", Access::count},
    {"sum", Access::sum},         {"first", Access::first}, {"stddev", Access::stdDev},
};

TEST(DecimationPoliciesTest, EmptyInputGivesTheQuietNaNAndStaysEmpty)
{
    for (const auto& [name, reduce] : allReductions) {
        SCOPED_TRACE(name);
        std::vector<double> values;
        // Holds for count and sum as well: no values give NaN, not 0. The pattern is that of a
        // positive quiet NaN with no payload, so a NaN with its sign bit set would fail.
        EXPECT_EQ(bits(reduce(values)), 0x7ff8000000000000u);
        EXPECT_TRUE(values.empty());
    }
}

TEST(DecimationPoliciesTest, OneValueGivesThatValue)
{
    for (const auto& [name, reduce] : allReductions) {
        SCOPED_TRACE(name);
        for (const double value : {-3.5, inf, -inf, -0.0}) {
            std::vector<double> values{value};
            // The running sum starts at +0, so a sum or an average of -0 alone is +0.
            double expected = (reduce == Access::average || reduce == Access::sum) && value == 0.0 ? 0.0 : value;
            // Must come after the general rule above, since count ignores the value itself: even
            // for -inf it gives 1.
            if (reduce == Access::count)
                expected = 1.0;
            if (reduce == Access::stdDev)
                EXPECT_TRUE(std::isnan(reduce(values))) << "a deviation needs two values";
            else
                EXPECT_EQ(bits(reduce(values)), bits(expected)) << value;
        }
    }
}

// One row of the table test. The name also becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct ReductionCase {
    const char* name;
    Access::Reduction reduce;
    std::vector<double> input;
    double expected; // compared bit for bit; a NaN here only asks for some NaN

    // Test lists name the case instead of dumping its bytes.
    friend void PrintTo(const ReductionCase& c, std::ostream* out) { *out << c.name; }
};

class ReductionTable : public testing::TestWithParam<ReductionCase> {};

TEST_P(ReductionTable, GivesTheExpectedValue)
{
    const ReductionCase& c = GetParam();
    std::vector<double> values = c.input;
    const double result = c.reduce(values);
    // A NaN that arises from inf - inf has no fixed sign bit across platforms, so its pattern is
    // not compared.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(result)) << result;
    else
        EXPECT_EQ(bits(result), bits(c.expected)) << result;

    // The median selects in place, so only the collection of values has to survive, not their
    // order.
    if (c.reduce == Access::median)
        EXPECT_EQ(sortedBits(values), sortedBits(c.input));
    else
        EXPECT_EQ(bitsOf(values), bitsOf(c.input));
}

// Some rows depend on evaluation order. 0.1 + 0.2 + 0.3 from the left gives 0.6000000000000001,
// while starting with 0.2 + 0.3 gives 0.6. 1e308 + 1e308 is already +inf when -inf arrives, hence
// NaN. A comparison with NaN is false, so min keeps a leading NaN and passes over a later one. The
// eight deviation values have mean 5 and squares adding to 32; dividing by 7 gives 2.138, where
// dividing by 8 would give 2. In the large negative median the middle pair is -dmax and -dmax / 2,
// whose plain sum overflows.
INSTANTIATE_TEST_SUITE_P(
    DecimationPoliciesTest, ReductionTable,
    testing::Values(
        ReductionCase{"average", Access::average, {1, 2, 3, 4}, 2.5},
        ReductionCase{"averageOfTwoLargeValues", Access::average, {1e308, 1e308}, 1e308},
        ReductionCase{"averageOfTheLargestValues", Access::average, {dmax, dmax, dmax}, dmax},
        ReductionCase{"averageOfLargeNegativeValues", Access::average, {-1e308, -1e308}, -1e308},
        ReductionCase{"averageOverflowingWithAnInfinity", Access::average, {1e308, 1e308, -inf}, nan},
        ReductionCase{"averageWithInfinity", Access::average, {inf, 1}, inf},
        ReductionCase{"averageOfOppositeInfinities", Access::average, {inf, -inf}, nan},
        ReductionCase{"min", Access::min, {3, 1, 2}, 1}, ReductionCase{"minWithInfinity", Access::min, {inf, 1}, 1},
        ReductionCase{"minFirstZeroWins", Access::min, {0.0, -0.0}, 0.0},
        ReductionCase{"minKeepsLeadingNaN", Access::min, {nan, 1}, nan},
        ReductionCase{"minSkipsLaterNaN", Access::min, {1, nan, 0}, 0}, ReductionCase{"max", Access::max, {3, 1, 2}, 3},
        ReductionCase{"maxFirstZeroWins", Access::max, {-0.0, 0.0}, -0.0},
        ReductionCase{"maxSkipsLaterNaN", Access::max, {1, nan, 2}, 2},
        ReductionCase{"last", Access::last, {3, 1, 2}, 2}, ReductionCase{"medianOdd", Access::median, {5, 1, 3}, 3},
        ReductionCase{"medianEven", Access::median, {4, 1, 3, 2}, 2.5},
        ReductionCase{"medianWithRepeats", Access::median, {2, 2, 2, 9}, 2},
        ReductionCase{"medianOfTwo", Access::median, {9, -1}, 4},
        ReductionCase{"medianOfOppositeInfinities", Access::median, {inf, -inf}, nan},
        ReductionCase{"medianMiddleSumOverflows", Access::median, {1.5e308, 1.7e308}, 1.6e308},
        ReductionCase{"medianOfTwoLargeValues", Access::median, {1e308, 1e308}, 1e308},
        ReductionCase{"medianOfLargeNegativeValues", Access::median, {-dmax, 5, -dmax, -dmax / 2}, -dmax * 0.75},
        ReductionCase{"count", Access::count, {3, 1, 2}, 3},
        ReductionCase{"countWithInfinities", Access::count, {inf, -inf}, 2},
        ReductionCase{"sumInOrderOfArrival", Access::sum, {0.1, 0.2, 0.3}, 0.6000000000000001},
        ReductionCase{"sumOverflows", Access::sum, {1e308, 1e308, -1e308}, inf},
        ReductionCase{"sumOfOppositeInfinities", Access::sum, {inf, -inf}, nan},
        ReductionCase{"first", Access::first, {3, 1, 2}, 3},
        ReductionCase{"stdDevOfTheSample", Access::stdDev, {2, 4, 4, 4, 5, 5, 7, 9}, 2.138089935299395},
        ReductionCase{"stdDevOfEqualValues", Access::stdDev, {5, 5, 5}, 0},
        ReductionCase{"stdDevWithAnInfinity", Access::stdDev, {inf, 1}, nan},
        ReductionCase{"medianWithInfinities", Access::median, {inf, 1, -inf, 2, inf}, 2}),
    [](const testing::TestParamInfo<ReductionCase>& param) { return std::string(param.param.name); });

// A sum of finite values that overflows is no mean: it is taken again without overflowing, and
// stays between the values. Checked against the mean in a wider type.
TEST(DecimationPoliciesTest, OverflowingValuesKeepAFiniteMeanAndDeviation)
{
    // A fixed seed makes a failure repeat with the same values.
    std::mt19937_64 random(308);
    std::uniform_real_distribution<double> large(0.5e308, dmax);
    for (const std::size_t count : {2u, 3u, 7u, 1000u, 5000u}) {
        for (const bool mixedSigns : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " values, mixed signs " << mixedSigns);
            std::vector<double> values(count);
            // The reference works only where long double has a wider exponent range than double;
            // otherwise this sum would overflow too.
            long double sum = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // Every third value is negative, so with two values neither is. The positives
                // outnumber the negatives about two to one, which keeps the mean well away from
                // zero and the ratio checked below meaningful.
                values[i] = mixedSigns && i % 3 == 2 ? -large(random) : large(random);
                sum += values[i];
            }
            const long double mean = sum / count;
            long double squares = 0;
            for (const double value : values)
                squares += (value - mean) * (value - mean);
            // Divides by count - 1, the sample form, which is why the smallest count is 2.
            const long double deviation = std::sqrt(squares / (count - 1));

            std::vector<double> copy = values;
            const double average = Access::average(copy);
            EXPECT_GE(average, *std::min_element(values.begin(), values.end()));
            EXPECT_LE(average, *std::max_element(values.begin(), values.end()));
            EXPECT_NEAR(static_cast<double>(average / mean), 1.0, 1e-13);
            // Mixed signs can exceed the range: dmax, dmax and -dmax have a deviation of about
            // 1.155 times dmax.
            if (deviation < dmax) { // else no double can hold it
                EXPECT_NEAR(static_cast<double>(Access::stdDev(copy) / deviation), 1.0, 1e-13);
            }
        }
    }
    // The sum overflows before the negative value comes, yet the mean is the mean.
    std::vector<double> overflowFirst{1e308, 1e308, -1e308};
    // The tolerance is absolute: 1e293 against a mean of 3.3e307 is about 3 parts in 10^15.
    EXPECT_NEAR(Access::average(overflowFirst), 1e308 / 3, 1e293);
    std::vector<double> opposite{1e308, -1e308};
    // The mean is 0 and each square would be 1e616, far out of range, yet the deviation of about
    // 1.414e308 still fits in a double.
    EXPECT_NEAR(Access::stdDev(opposite), 1e308 * std::sqrt(2.0), 1e293);
}

// Yields multiples of one half around zero: 50 distinct gives -12 to 12.5, as 50 / 4 is integer
// division. Such values and the sums of two are exact in a double, so medians can be compared with
// ==. A small number of distinct values forces many repeats. It must be at least 1.
std::vector<double> randomValues(std::mt19937_64& random, std::size_t count, int distinct)
{
    std::uniform_int_distribution<int> pick(0, distinct - 1);
    std::vector<double> values(count);
    for (double& value : values)
        value = pick(random) * 0.5 - distinct / 4;
    return values;
}

TEST(DecimationPoliciesTest, MedianMatchesAFullSort)
{
    std::mt19937_64 random(20240611);
    for (const std::size_t count : {299u, 300u, 301u, 512u}) {
        for (const int distinct : {3, 50, 100000}) {
            SCOPED_TRACE(testing::Message() << count << " values, " << distinct << " distinct");
            std::vector<double> values = randomValues(random, count, distinct);
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            const std::size_t m = count / 2;
            // For 300 values the middle pair is sorted[149] and sorted[150]; for 301 the single
            // middle is sorted[150].
            const double expected = count % 2 != 0 ? sorted[m] : (sorted[m] + sorted[m - 1]) * 0.5;
            EXPECT_EQ(Access::median(values), expected);
        }
    }
}

// Checks the state the selection leaves behind, not the returned median. For 4, 1, 3, 2 index 2
// must hold 3, with 1 and 2 before it in either order and 4 after. The input must not be empty,
// because the middle element is dereferenced.
void expectMiddleInItsSortedPlace(const std::vector<double>& input)
{
    std::vector<double> values = input;
    Access::median(values);
    EXPECT_EQ(sortedBits(values), sortedBits(input));
    std::vector<double> sorted = input;
    std::sort(sorted.begin(), sorted.end());
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    EXPECT_EQ(*middle, sorted[values.size() / 2]);
    // Values equal to the middle may lie on either side of it, so each check rules out only the
    // strictly wrong order.
    EXPECT_TRUE(std::all_of(values.begin(), middle, [&](double v) { return !(v > *middle); }));
    EXPECT_TRUE(std::all_of(middle, values.end(), [&](double v) { return !(v < *middle); }));
}

TEST(DecimationPoliciesTest, MedianLeavesTheMiddleInItsSortedPlace)
{
    std::mt19937_64 random(7);
    // Takes every size up to 64, then every seventh up to 295, so odd and even sizes both keep
    // occurring.
    for (std::size_t count = 1; count <= 300; count += count < 64 ? 1u : 7u) {
        for (const int distinct : {2, 1000}) {
            SCOPED_TRACE(testing::Message() << count << " values, " << distinct << " distinct");
            expectMiddleInItsSortedPlace(randomValues(random, count, distinct));
        }
    }
}

// Orders and repeats that make a quickselect pick poor pivots, or take equal values off one at
// a time, at sizes either side of where the pivot choice changes.
TEST(DecimationPoliciesTest, MedianHoldsForOrdersThatDefeatPivots)
{
    // Each function gives the value at index i of count. For 10 values the organ pipe is 0 1 2 3 4
    // 5 4 3 2 1, and the interleaved ends are 10 1 8 3 6 5 4 7 2 9.
    const struct {
        const char* name;
        double (*valueAt)(std::size_t i, std::size_t count);
    } orders[] = {
        {"ascending", [](std::size_t i, std::size_t) { return double(i); }},
        {"descending", [](std::size_t i, std::size_t count) { return double(count - i); }},
        {"organ pipe", [](std::size_t i, std::size_t count) { return double(std::min(i, count - i)); }},
        {"interleaved ends", [](std::size_t i, std::size_t count) { return double(i % 2 != 0 ? i : count - i); }},
        {"sawtooth", [](std::size_t i, std::size_t) { return double(i % 16); }},
        {"all equal", [](std::size_t, std::size_t) { return 4.0; }},
        {"two values", [](std::size_t i, std::size_t) { return i % 3 == 0 ? -1.0 : 1.0; }},
        {"one outlier", [](std::size_t i, std::size_t count) { return i == count / 3 ? 1e300 : 0.0; }},
    };
    for (const auto& order : orders) {
        // At 65536 values, a selection that took off one value per pass would need about two
        // billion steps.
        for (const std::size_t count : {9u, 10u, 128u, 129u, 130u, 1000u, 1001u, 65536u}) {
            SCOPED_TRACE(testing::Message() << order.name << ", " << count << " values");
            std::vector<double> input(count);
            for (std::size_t i = 0; i < count; ++i)
                input[i] = order.valueAt(i, count);
            expectMiddleInItsSortedPlace(input);
        }
    }
}

// NaN breaks the ordering a selection relies on; it must still stay inside the vector (the
// sanitizer build checks that) and only reorder it.
TEST(DecimationPoliciesTest, MedianWithNaNStaysInsideTheVector)
{
    std::mt19937_64 random(99);
    for (std::size_t count = 1; count <= 300; count += count < 40 ? 1u : 13u) {
        // The share of 1.0 makes every value NaN, so that no comparison in the selection is ever
        // true.
        for (const double nanShare : {0.02, 0.3, 0.7, 1.0}) {
            SCOPED_TRACE(testing::Message() << count << " values, NaN share " << nanShare);
            std::bernoulli_distribution isNaN(nanShare);
            std::vector<double> input = randomValues(random, count, 40);
            for (double& value : input)
                if (isNaN(random))
                    value = nan;
            std::vector<double> values = input;
            // The result is ignored, since values without a consistent order have no defined
            // middle; only the contents are checked.
            Access::median(values);
            EXPECT_EQ(sortedBits(values), sortedBits(input));
        }
    }
}

} // namespace
