// A processor that hands every item of its sources to a function, so that a host sees what a
// processor puts out (or passes it on) without writing a processor class of its own.
//
// The function runs inside processItem, in the thread that drives the scheduler; what it throws
// leaves processItem. Stop items are handed over like any other item. As with every processor,
// remove it from its scheduler before destroying it.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <functional>
#include <vector>

namespace quorvel::staging {

class QUORVEL_HOST_EXPORT CallbackProcessor : public ProcessorInterface {
public:
    using Callback = std::function<void(const ExclusiveItemRef<StagingItem>& item)>;

    // Throws std::invalid_argument for an empty function.
    CallbackProcessor(std::vector<boost::shared_ptr<const StagingSource>> sources, Callback callback);
    ~CallbackProcessor() override;

    QString name() const override;
    void processItem(const ExclusiveItemRef<StagingItem>& item) override;
    // Every source given at construction, in order.
    UsingSources usingSources() const override;

private:
    const std::vector<boost::shared_ptr<const StagingSource>> m_sources;
    const Callback m_callback;
};

} // namespace quorvel::staging
