#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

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

using Types = MeasuredQuantitiesItem::Types;
using Values = MeasuredQuantitiesItem::Values;

boost::shared_ptr<MeasuredQuantitiesItem> listed(const Types& types, const std::vector<double>& values)
{
    return MeasuredQuantitiesItem::create(Timestamp(), DistancesToNextItem(), types, values.data());
}

// Each quantity has the value of its place in `values`, and no other quantity is there.
void expectHolds(const Values& hash, const Types& types, const std::vector<double>& values)
{
    ASSERT_EQ(hash.size(), types.size());
    for (int index = 0; index < types.size(); ++index)
        EXPECT_EQ(hash.value(types[index], -1.0), values[static_cast<std::size_t>(index)]) << types[index];
}

const double* storageOf(const Values& hash)
{
    return &hash.constBegin().value();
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
        const auto hashed = MeasuredQuantitiesItem::create(Timestamp::fromInteger(7), DistancesToNextItem(), hash);
        std::vector<double> storage(3);
        // Its own list, and one in the caller's storage of the caller's types.
        for (const bool callers : {false, true}) {
            const auto listed =
                callers ? MeasuredQuantitiesItem::create(Timestamp::fromInteger(7), DistancesToNextItem(), types,
                                                         static_cast<const double*>(values), storage.data())
                        : MeasuredQuantitiesItem::create(Timestamp::fromInteger(7), DistancesToNextItem(), types,
                                                         static_cast<const double*>(values));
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

// An item's hash goes back as the item ends, and the next item of the same quantities writes its
// values into it; meanwhile the hashes of the items still held keep their own values.
TEST(MeasuredQuantitiesItemTest, AnEndedItemsHashIsFilledAgainInPlace)
{
    const Types types{voltage, current, power};
    std::vector<boost::shared_ptr<MeasuredQuantitiesItem>> held;
    for (int index = 0; index < 100; ++index) {
        held.push_back(listed(types, {1.0 * index, 2.0 * index, 3.0 * index}));
        held.back()->values();
        if (index % 3 == 0)
            held.erase(held.begin());
    }
    for (const auto& item : held) {
        const double first = item->value(voltage);
        expectHolds(item->values(), types, {first, 2 * first, 3 * first});
    }

    auto ended = listed(types, {1, 2, 3});
    const double* storage = storageOf(ended->values());
    ended.reset();
    const auto next = listed(Types{voltage, current, power}, {4, 5, 6}); // the same quantities, another list
    expectHolds(next->values(), types, {4, 5, 6});
    EXPECT_EQ(storageOf(next->values()), storage);
}

// A caller's copy of a hash outlives its item with the values it had, whichever thread lets it
// go, and the next items get hashes of their own.
TEST(MeasuredQuantitiesItemTest, ACopiedHashIsNeverWrittenOver)
{
    const Types types{voltage, current};
    for (const bool copyEndsInAnotherThread : {false, true}) {
        auto item = listed(types, {1, 2});
        Values copy = item->values();
        item.reset();
        const auto next = listed(types, {3, 4});
        expectHolds(next->values(), types, {3, 4});
        expectHolds(copy, types, {1, 2});
        if (copyEndsInAnotherThread)
            std::thread([copy = std::move(copy)]() mutable { copy = {}; }).join();
        else
            copy = {};
        const auto after = listed(types, {5, 6});
        expectHolds(after->values(), types, {5, 6});
    }
}

// Items read, or ended, in other threads than the one that made them, or after that thread has
// ended; lists of other quantities in between, more than a thread keeps hashes for.
TEST(MeasuredQuantitiesItemTest, HashesMadeAndEndedInAnyThreadKeepTheirValues)
{
    const MeasuredQuantity::Type extra[] = {
        MeasuredQuantity::registerType("extra 1"), MeasuredQuantity::registerType("extra 2"),
        MeasuredQuantity::registerType("extra 3"), MeasuredQuantity::registerType("extra 4"),
        MeasuredQuantity::registerType("extra 5")};
    std::vector<Types> typeLists{{voltage, current, power}, {power}};
    for (const MeasuredQuantity::Type type : extra)
        typeLists.push_back({type, voltage});
    const auto valuesFor = [](int round, int list) { return std::vector<double>{1.0 * round, 1.0 * list, -1.0}; };
    const auto makeRound = [&](int round) {
        std::vector<boost::shared_ptr<MeasuredQuantitiesItem>> items;
        for (int list = 0; list < static_cast<int>(typeLists.size()); ++list)
            items.push_back(listed(typeLists[static_cast<std::size_t>(list)], valuesFor(round, list)));
        return items;
    };
    const auto check = [&](const std::vector<boost::shared_ptr<MeasuredQuantitiesItem>>& items, int round) {
        for (int list = 0; list < static_cast<int>(items.size()); ++list) {
            const Types& types = typeLists[static_cast<std::size_t>(list)];
            std::vector<double> values = valuesFor(round, list);
            values.resize(static_cast<std::size_t>(types.size()));
            expectHolds(items[static_cast<std::size_t>(list)]->values(), types, values);
        }
    };
    for (int round = 0; round < 20; ++round) {
        // Made here, read in one thread and ended in another.
        auto items = makeRound(round);
        std::thread([&] { check(items, round); }).join();
        std::thread([items = std::move(items)]() mutable { items.clear(); }).join();
        // Made and read in a thread that has ended, ended here: its hashes were given back there.
        std::vector<boost::shared_ptr<MeasuredQuantitiesItem>> orphans;
        std::thread([&] {
            orphans = makeRound(round);
            check(orphans, round);
        }).join();
        orphans.clear();
        // Read here, from hashes that may be those just given back.
        const auto mine = makeRound(round + 100);
        check(mine, round + 100);
    }
}

} // namespace
