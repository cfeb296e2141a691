// A processor that keeps every item the scheduler hands it from one source, in arrival order.
// Past a limit it throws instead, so that a processor stuck injecting fails a test rather than
// hanging it.
#pragma once

#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace drevane_test {

using namespace quorvel::staging;

class RecordingProcessor : public ProcessorInterface {
public:
    explicit RecordingProcessor(boost::shared_ptr<const StagingSource> source, std::size_t limit = 1000000)
        : m_source(std::move(source)), m_limit(limit)
    {
    }

    QString name() const override { return QStringLiteral("RecordingProcessor"); }
    void processItem(const ExclusiveItemRef<StagingItem>& item) override
    {
        if (m_items.size() == m_limit)
            throw std::length_error("RecordingProcessor: more items than any test expects");
        m_items.push_back(item.sharedPointer());
    }
    UsingSources usingSources() const override { return {{m_source, SourceDescriptor(0, Timespan())}}; }

    // The items received since the last call.
    std::vector<boost::shared_ptr<StagingItem>> takeItems() { return std::exchange(m_items, {}); }

private:
    boost::shared_ptr<const StagingSource> m_source;
    std::size_t m_limit;
    std::vector<boost::shared_ptr<StagingItem>> m_items;
};

} // namespace drevane_test
