// Items: what travels from sources through the scheduler to processors.
//
// Every item class derives from StagingItemImplHelper<Self> and declares its type name as
// `static constexpr char itemTypeName[]`. Item identifiers compare by that name, so they agree
// across shared-library boundaries.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/utilities/SharedObjectFactory.h>
#include <quorvel/utilities/Timestamp.h>

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <string_view>

namespace quorvel::staging {

class GenericSource;
class StagingSource;
using utilities::Timespan;
using utilities::Timestamp;

class StagingItemId {
public:
    constexpr explicit StagingItemId(std::string_view name) : m_name(name) {}

    constexpr std::string_view name() const { return m_name; }

    // Ids made in one library share their name's storage, which settles the common case at once.
    friend constexpr bool operator==(StagingItemId a, StagingItemId b)
    {
        return (a.m_name.data() == b.m_name.data() && a.m_name.size() == b.m_name.size()) || a.m_name == b.m_name;
    }
    friend constexpr bool operator!=(StagingItemId a, StagingItemId b) { return !(a == b); }

private:
    std::string_view m_name;
};

QUORVEL_HOST_EXPORT std::ostream& operator<<(std::ostream& out, StagingItemId id);

template <typename Item> constexpr StagingItemId stagingItemId()
{
    return StagingItemId(Item::itemTypeName);
}

class QUORVEL_HOST_EXPORT DistancesToNextItem {
public:
    DistancesToNextItem() = default;
    DistancesToNextItem(Timespan min, Timespan max) : m_min(min), m_max(max) {}

    Timespan min() const { return m_min; }
    Timespan max() const { return m_max; }

    friend bool operator==(const DistancesToNextItem& a, const DistancesToNextItem& b)
    {
        return a.m_min == b.m_min && a.m_max == b.m_max;
    }

private:
    Timespan m_min;
    Timespan m_max;
};

class QUORVEL_HOST_EXPORT StagingItem {
public:
    virtual DistancesToNextItem distancesToNextItem() const;
    virtual void setDistancesToNextItem(const DistancesToNextItem& distances);
    virtual Timespan minDistanceToNextItem() const;
    virtual void setMinDistanceToNextItem(Timespan distance);
    virtual Timespan maxDistanceToNextItem() const;
    virtual void setMaxDistanceToNextItem(Timespan distance);
    virtual ~StagingItem();

    StagingItemId itemType() const { return m_itemType; }
    Timestamp itemTime() const { return m_itemTime; }
    // The source that injected the item; empty until it is injected. The item refers to its
    // source without a share of it, which would cost two atomic updates of the source's count for
    // every item: ask while the source lives, as the processors that use it do by holding it.
    boost::shared_ptr<const StagingSource> source() const;

    StagingItem(const StagingItem&) = delete;
    StagingItem& operator=(const StagingItem&) = delete;

protected:
    // Inline: every row of a pipeline makes an item.
    StagingItem(StagingItemId itemType, const Timestamp& itemTime, const DistancesToNextItem& distances)
        : m_itemType(itemType), m_itemTime(itemTime), m_distances(distances)
    {
    }

private:
    friend class GenericSource;
    friend class Scheduler;

    StagingItemId m_itemType;
    Timestamp m_itemTime;
    DistancesToNextItem m_distances;
    const GenericSource* m_source = nullptr;
};

template <typename Self> class StagingItemImplHelper : public StagingItem, public utilities::SharedObjectFactory<Self> {
protected:
    explicit StagingItemImplHelper(const Timestamp& itemTime = {}, const DistancesToNextItem& distances = {})
        : StagingItem(stagingItemId<Self>(), itemTime, distances)
    {
    }
};

// The reference through which a processor is handed an item. Copying it shares the item, so a
// copy may outlive the call it came with.
template <typename Item> class ExclusiveItemRef {
public:
    ExclusiveItemRef() = default;
    explicit ExclusiveItemRef(boost::shared_ptr<Item> item) : m_item(std::move(item)) {}

    Item* operator->() const { return m_item.get(); }
    Item& operator*() const { return *m_item; }
    Item* get() const { return m_item.get(); }
    const boost::shared_ptr<Item>& sharedPointer() const { return m_item; }
    explicit operator bool() const { return static_cast<bool>(m_item); }

private:
    boost::shared_ptr<Item> m_item;
};

} // namespace quorvel::staging
