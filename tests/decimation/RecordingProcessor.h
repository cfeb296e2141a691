// A processor that keeps every item the scheduler hands it from one source, in arrival order.
// Past a limit it throws instead, so that a processor stuck injecting fails a test rather than
// hanging it.
#pragma once

#include <quorvel/staging/CallbackProcessor.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace drevane_test {

using namespace quorvel::staging;

class RecordingProcessor : public CallbackProcessor {
public:
    explicit RecordingProcessor(boost::shared_ptr<const StagingSource> source, std::size_t limit = 1000000)
        : CallbackProcessor({std::move(source)}, [this](const ExclusiveItemRef<StagingItem>& item) { record(item); }),
          m_limit(limit)
    {
    }

    // The items received since the last call.
    std::vector<boost::shared_ptr<StagingItem>> takeItems() { return std::exchange(m_items, {}); }

private:
    void record(const ExclusiveItemRef<StagingItem>& item)
    {
        if (m_items.size() == m_limit)
            throw std::length_error("RecordingProcessor: more items than any test expects");
        m_items.push_back(item.sharedPointer());
    }

    std::size_t m_limit;
    std::vector<boost::shared_ptr<StagingItem>> m_items;
};

} // namespace drevane_test
