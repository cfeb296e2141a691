// An item carrying one value per measured quantity; a NaN value stands for a missing one.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/MeasuredQuantity.h>
#include <quorvel/staging/StagingItem.h>

#include <QHash>
#include <QSet>
#include <QVector>

#include <atomic>
#include <memory>

namespace quorvel::staging {

class QUORVEL_HOST_EXPORT MeasuredQuantitiesItem : public StagingItemImplHelper<MeasuredQuantitiesItem> {
public:
    static constexpr char itemTypeName[] = "MeasuredQuantitiesItem";
    using Values = QHash<MeasuredQuantity::Type, double>;
    // The quantities of items made from a list of values, shared by every item made with them.
    using Types = QVector<MeasuredQuantity::Type>;

    MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances);
    MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances, const Values& values);
    // One value for each of `types` (each named once), in their order. The item keeps them as a
    // list, a small part of what a hash costs, until the hash is first asked for: an item that
    // waits in a queue for its period to end costs little more than its time. The hash is then
    // written into one that an earlier item of the same `types` gave back as it ended, which it
    // does unless a caller still holds a copy.
    MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances, const Types& types,
                           const double* values);
    // The same, with `types` and `storage` (room for one value per type) the caller's, both
    // kept while the item lives: making many items then allocates and counts nothing.
    MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances, const Types& types,
                           const double* values, double* storage);
    ~MeasuredQuantitiesItem() override;

    // Made from the list at the first call, from any thread, and kept while the item lives.
    // Copy it to keep it longer.
    const Values& values() const
    {
        if (m_hashState.load(std::memory_order_acquire) != HashState::Made)
            makeHash();
        return m_values;
    }
    QSet<MeasuredQuantity::Type> containedTypes() const;
    // NaN for a quantity the item does not contain.
    double value(MeasuredQuantity::Type type) const;

private:
    enum class HashState : int { Unmade, Making, Made };

    const Types& types() const { return m_borrowsTypes ? *m_types.borrowed : m_types.own; }
    const double* listedValues() const { return types().size() == 1 ? &m_listed.one : m_listed.many; }
    void keepList(const double* values, double* storage);
    void makeHash() const;
    void giveBackHash();

    // The list's quantities, the item's own (empty for an item made with a hash) or the caller's.
    union TypesOf {
        explicit TypesOf(const Types& types) : own(types) {}
        explicit TypesOf(const Types* types) : borrowed(types) {}
        ~TypesOf() {}

        Types own;
        const Types* borrowed;
    } m_types;
    // The list's values: one in place, more on the heap or in the caller's storage.
    union Listed {
        double one;
        double* many;
    } m_listed{};
    // Written once, by the first call of values(), for an item made from a list.
    mutable Values m_values;
    // Where m_values keeps the value of each listed quantity, for the next item that fills it.
    mutable std::unique_ptr<double*[]> m_slots;
    mutable std::atomic<HashState> m_hashState{HashState::Made};
    bool m_ownsList = false;
    bool m_borrowsTypes = false;
};

} // namespace quorvel::staging
