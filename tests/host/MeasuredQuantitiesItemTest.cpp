#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace quorvel::staging;

namespace {

const MeasuredQuantity::Type voltage = MeasuredQuantity::registerType("voltage");
const MeasuredQuantity::Type current = MeasuredQuantity::registerType("current");
const MeasuredQuantity::Type power = MeasuredQuantity::registerType("power");

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// An item made from a list reads as one made from the hash of the same values, whatever the
// number of values (one is kept in place, more on the heap), NaN included.
TEST(MeasuredQuantitiesItemTest, AListOfValuesReadsAsTheirHash)
{
    const std::vector<MeasuredQuantitiesItem::Types> typeLists{{}, {voltage}, {voltage, current, power}};
    const double values[] = {230.5, std::nan(""), -1e308};
    for (const MeasuredQuantitiesItem::Types& types : typeLists) {
        MeasuredQuantitiesItem::Values hash;
        for (int index = 0; index < types.size(); ++index)
            hash.insert(types[index], values[index]);
        const auto listed = MeasuredQuantitiesItem::create(Timestamp::fromInteger(7), DistancesToNextItem(), types,
                                                           static_cast<const double*>(values));
        const auto hashed = MeasuredQuantitiesItem::create(Timestamp::fromInteger(7), DistancesToNextItem(), hash);

        EXPECT_EQ(listed->containedTypes(), hashed->containedTypes());
        for (const MeasuredQuantity::Type type : {voltage, current, power})
            EXPECT_TRUE(same(listed->value(type), hashed->value(type))) << type;
        const MeasuredQuantitiesItem::Values& made = listed->values();
        EXPECT_EQ(made.keys(), hash.keys());
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            EXPECT_TRUE(same(made.value(it.key()), it.value())) << it.key();
        EXPECT_EQ(&listed->values(), &made) << "the hash is made once and kept";
    }
}

// Readers in several threads at once get the one hash, made once.
TEST(MeasuredQuantitiesItemTest, TheHashIsMadeOnceForReadersInAnyThread)
{
    const double values[] = {1.0, 2.0, 3.0};
    for (int round = 0; round < 50; ++round) {
        const auto item = MeasuredQuantitiesItem::create(Timestamp(), DistancesToNextItem(),
                                                         MeasuredQuantitiesItem::Types{voltage, current, power},
                                                         static_cast<const double*>(values));
        std::vector<const MeasuredQuantitiesItem::Values*> seen(4);
        std::vector<std::thread> readers;
        for (auto& hash : seen)
            readers.emplace_back([&item, &hash] { hash = &item->values(); });
        for (std::thread& reader : readers)
            reader.join();
        for (const auto* hash : seen) {
            EXPECT_EQ(hash, seen.front());
            EXPECT_EQ(hash->value(current), 2.0);
        }
    }
}

} // namespace
