// A processor that keeps every item the scheduler hands it from one source, in arrival order.
#pragma once

#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <utility>
#include <vector>

namespace drevane_test {

using namespace quorvel::staging;

class RecordingProcessor : public ProcessorInterface {
public:
    explicit RecordingProcessor(boost::shared_ptr<const StagingSource> source) : m_source(std::move(source)) {}

    QString name() const override { return QStringLiteral("RecordingProcessor"); }
    void processItem(const ExclusiveItemRef<StagingItem>& item) override { m_items.push_back(item.sharedPointer()); }
    UsingSources usingSources() const override { return {{m_source, SourceDescriptor(0, Timespan())}}; }

    // The items received since the last call.
    std::vector<boost::shared_ptr<StagingItem>> takeItems() { return std::exchange(m_items, {}); }

private:
    boost::shared_ptr<const StagingSource> m_source;
    std::vector<boost::shared_ptr<StagingItem>> m_items;
};

} // namespace drevane_test
