// An item carrying one value per measured quantity; a NaN value stands for a missing one.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/MeasuredQuantity.h>
#include <quorvel/staging/StagingItem.h>

#include <QHash>
#include <QSet>

namespace quorvel::staging {

class QUORVEL_HOST_EXPORT MeasuredQuantitiesItem : public StagingItemImplHelper<MeasuredQuantitiesItem> {
public:
    static constexpr char itemTypeName[] = "MeasuredQuantitiesItem";
    using Values = QHash<MeasuredQuantity::Type, double>;

    MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances);
    MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances, const Values& values);
    ~MeasuredQuantitiesItem() override;

    const Values& values() const { return m_values; }
    QSet<MeasuredQuantity::Type> containedTypes() const;
    // NaN for a quantity the item does not contain.
    double value(MeasuredQuantity::Type type) const;

private:
    Values m_values;
};

} // namespace quorvel::staging
