/*
 * Checks the mapping between quantity names and Type values in both directions. Registering a name
 * again gives the type it already has, also when several threads do so at once, and a type leads
 * back to its name or, if it has none, to a text made from its number.
 */
#include <quorvel/staging/MeasuredQuantity.h>

#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

using quorvel::staging::MeasuredQuantity;
using Type = MeasuredQuantity::Type;

namespace {

std::string text(Type type)
{
    std::ostringstream out;
    out << type;
    return out.str();
}

TEST(MeasuredQuantityTest, OneNameOneType)
{
    const Type pressure = MeasuredQuantity::registerType("pressure");
    EXPECT_EQ(MeasuredQuantity::registerType("pressure"), pressure);
    EXPECT_NE(MeasuredQuantity::registerType("Pressure"), pressure);
    EXPECT_NE(pressure, Type());
}

TEST(MeasuredQuantityTest, ConcurrentRegistrationsAgree)
{
    constexpr int threadCount = 8;
    const QStringList names{"flow", "level", "speed", "torque"};
    std::vector<std::vector<Type>> typesByThread(threadCount);
    std::vector<std::thread> threads;
    for (auto& types : typesByThread) {
        // typesByThread has its full size before the first thread starts, so each thread appends
        // to an inner vector of its own and needs no lock.
        threads.emplace_back([&] {
            for (const QString& name : names)
                types.push_back(MeasuredQuantity::registerType(name));
        });
    }
    for (auto& thread : threads)
        thread.join();

    // Every thread registers the names in the same order, so equal vectors mean one type per name
    // across all threads.
    EXPECT_THAT(typesByThread, testing::Each(typesByThread.front()));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(MeasuredQuantity::name(typesByThread.front()[static_cast<std::size_t>(i)]), names[i]);
}

TEST(MeasuredQuantityTest, NamesAndStreamsAsItsName)
{
    const Type humidity = MeasuredQuantity::registerType("relative humidity");
    EXPECT_EQ(MeasuredQuantity::name(humidity), "relative humidity");
    EXPECT_EQ(text(humidity), "relative humidity");
    EXPECT_EQ(text(Type()), "quantity#0");
    // 4000000000 is above the largest signed 32-bit value, 2147483647, so a number narrowed to int
    // on its way out would not print like this.
    EXPECT_EQ(text(Type(4000000000u)), "quantity#4000000000");
}

} // namespace
