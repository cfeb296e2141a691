/*
 * Checks that times are written as exact decimal seconds and that arithmetic on them is exact in
 * whole ticks. A second has 10000000 ticks, so the text has at most seven decimals, and trailing
 * zeros are dropped.
 */
#include <quorvel/utilities/Timestamp.h>

#include <gtest/gtest.h>

#include <sstream>

using quorvel::utilities::Timespan;
using quorvel::utilities::Timestamp;

namespace {

template <typename T> std::string text(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(TimestampTest, WritesExactSeconds)
{
    EXPECT_EQ(text(Timestamp()), "0s");
    EXPECT_EQ(text(Timestamp::fromInteger(123000000)), "12.3s");
    EXPECT_EQ(text(Timestamp::fromInteger(10000001)), "1.0000001s");
    // This is 2^64 - 1 ticks, with more digits than a double can hold.
    EXPECT_EQ(text(Timestamp::max()), "1844674407370.9551615s");
    EXPECT_EQ(text(Timespan::fromInteger(-5000)), "-0.0005s");
    // The lowest long long has no positive counterpart, so its sign cannot simply be negated away.
    EXPECT_EQ(text(Timespan::fromInteger(std::numeric_limits<long long>::min())), "-922337203685.4775808s");
}

TEST(TimestampTest, DefaultIsNullAndArithmeticIsExact)
{
    EXPECT_TRUE(!Timestamp());
    EXPECT_FALSE(!Timestamp::fromInteger(1));
    EXPECT_EQ(Timespan::fromMilliseconds(1000).toInteger(), 1000 * Timespan::lsbsPerMillisecond());
    Timestamp t = Timestamp::fromInteger(100);
    t += Timespan::fromInteger(-30);
    EXPECT_EQ(t.toInteger(), 70u);
    EXPECT_EQ((t - Timestamp::fromInteger(100)).toInteger(), -30);
}

} // namespace
