/*
 * Links items, their source and the scheduler: inject() marks an item with its source, wraps it in
 * an exclusive reference and schedules that, and source() later leads from the item back.
 */
#include <quorvel/staging/StagingSource.h>

#include <stdexcept>

namespace quorvel::staging {

IScheduler::~IScheduler() = default;

StagingSource::StagingSource(boost::shared_ptr<IScheduler> scheduler) : m_scheduler(std::move(scheduler)) {}

StagingSource::~StagingSource() = default;

GenericSource::GenericSource(boost::shared_ptr<IScheduler> scheduler, QList<StagingItemId> itemTypes,
                             const QString& description)
    : StagingSource(std::move(scheduler)), m_itemTypes(std::move(itemTypes)), m_description(description)
{
    // Tests the member, since the parameter has already been moved from.
    if (!this->scheduler())
        throw std::invalid_argument("GenericSource needs a scheduler");
}

GenericSource::~GenericSource() = default;

boost::shared_ptr<const StagingSource> StagingItem::source() const
{
    if (!m_source)
        return nullptr;
    // Needs a source that a shared_ptr owns, because the item keeps only a plain pointer.
    return m_source->shared_from_this();
}

QList<StagingItemId> GenericSource::itemTypes() const
{
    return m_itemTypes;
}

QString GenericSource::description() const
{
    return m_description;
}

ExclusiveItemRef<StagingItem> GenericSource::inject(const boost::shared_ptr<StagingItem>& item)
{
    // The temporary copy selects the rvalue overload and leaves the caller's pointer intact.
    return inject(boost::shared_ptr<StagingItem>(item));
}

ExclusiveItemRef<StagingItem> GenericSource::inject(boost::shared_ptr<StagingItem>&& item)
{
    if (!item)
        throw std::invalid_argument("GenericSource::inject needs an item");
    // Must precede the move, which empties `item`, and the scheduling.
    item->m_source = this;
    ExclusiveItemRef<StagingItem> ref(std::move(item));
    scheduler()->schedule(ref);
    return ref;
}

} // namespace quorvel::staging
