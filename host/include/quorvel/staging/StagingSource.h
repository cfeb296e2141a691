// Sources: where items enter the staging pipeline. A source belongs to one scheduler, which
// hands what the source injects to the processors that use it.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/StagingItem.h>

#include <QList>
#include <QString>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

namespace quorvel::staging {

class QUORVEL_HOST_EXPORT IScheduler {
public:
    virtual ~IScheduler();
    // Takes its own share of the item and hands it on to the processors of its source.
    virtual void schedule(const ExclusiveItemRef<StagingItem>& item) = 0;
};

class QUORVEL_HOST_EXPORT StagingSource {
public:
    virtual QList<StagingItemId> itemTypes() const = 0;
    virtual QString description() const = 0;
    virtual ~StagingSource();

    const boost::shared_ptr<IScheduler>& scheduler() const { return m_scheduler; }

    StagingSource(const StagingSource&) = delete;
    StagingSource& operator=(const StagingSource&) = delete;

protected:
    explicit StagingSource(boost::shared_ptr<IScheduler> scheduler);

private:
    boost::shared_ptr<IScheduler> m_scheduler;
};

// A source that anybody holding it may inject items into. Always owned by a boost::shared_ptr
// (make it with boost::make_shared), from which its items' source() makes its shares.
class QUORVEL_HOST_EXPORT GenericSource : public StagingSource, public boost::enable_shared_from_this<GenericSource> {
public:
    // Throws std::invalid_argument for an empty scheduler.
    GenericSource(boost::shared_ptr<IScheduler> scheduler, QList<StagingItemId> itemTypes, const QString& description);
    ~GenericSource() override;

    QList<StagingItemId> itemTypes() const override;
    QString description() const override;

    // Stamps the item with this source and schedules it. Throws std::invalid_argument for an
    // empty item.
    ExclusiveItemRef<StagingItem> inject(const boost::shared_ptr<StagingItem>& item);
    // The same, handing the caller's share on instead of taking one more: a new item injected
    // at once costs no change of its reference count.
    ExclusiveItemRef<StagingItem> inject(boost::shared_ptr<StagingItem>&& item);

private:
    QList<StagingItemId> m_itemTypes;
    QString m_description;
};

} // namespace quorvel::staging
