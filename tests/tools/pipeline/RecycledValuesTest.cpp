/*
 * Checks that RecycledValues reuses a hash's storage once its holder lets go, yet leaves hashes
 * still held untouched. The tests fill rows through one instance, keep or drop the results, and
 * compare values or storage addresses.
 */
#include "pipeline/RecycledValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace quorvel::drevane::decimate;
using quorvel::staging::MeasuredQuantity;

namespace {

using Values = RecycledValues::Values;

const std::vector<MeasuredQuantity::Type> types = {MeasuredQuantity::registerType(QStringLiteral("recycled a")),
                                                   MeasuredQuantity::registerType(QStringLiteral("recycled b"))};

// The second value negates the first, so a hash mixing two rows would show.
std::vector<double> row(double value)
{
    return {value, -value};
}

const Values& fill(RecycledValues& recycled, const std::vector<double>& values)
{
    return recycled.fill(values.data());
}

// The address of the first value identifies the storage; it is compared, never read through.
const double* storageOf(const Values& values)
{
    return &values.constBegin().value();
}

TEST(RecycledValuesTest, EveryQuantityGetsItsValue)
{
    RecycledValues recycled(types);
    // NaN must be stored like any other value, not left out of the hash.
    const Values values = fill(recycled, {std::numeric_limits<double>::quiet_NaN(), 2.5});
    ASSERT_EQ(values.size(), 2);
    EXPECT_TRUE(std::isnan(values.value(types[0])));
    EXPECT_EQ(values.value(types[1]), 2.5);
}

// The hash of a row that is still held, as a pending item holds it, must never change.
TEST(RecycledValuesTest, HeldValuesStayAsTheyWere)
{
    RecycledValues recycled(types);
    std::vector<Values> held;
    for (int index = 0; index < 100; ++index) {
        held.push_back(fill(recycled, row(index)));
        // Dropping the oldest at 0, 3, ... 99 releases 34 of the 100, so rows 34 to 99 remain
        // while fills alternate with releases.
        if (index % 3 == 0)
            held.erase(held.begin());
    }
    for (const Values& values : held) {
        const double value = values.value(types[0]);
        EXPECT_EQ(values.value(types[1]), -value);
    }
    EXPECT_EQ(held.back().value(types[0]), 99.0);
}

TEST(RecycledValuesTest, ReleasedValuesAreFilledInPlace)
{
    RecycledValues recycled(types);
    Values first = fill(recycled, row(1));
    const double* storage = storageOf(first);
    const Values second = fill(recycled, row(2));
    // Only the first row's storage becomes free here; second is still held, so the third fill must
    // take the former and leave the latter at 2.
    first = {};
    const Values third = fill(recycled, row(3));
    EXPECT_EQ(storageOf(third), storage);
    EXPECT_EQ(third.value(types[0]), 3.0);
    EXPECT_EQ(second.value(types[0]), 2.0);
}

} // namespace
