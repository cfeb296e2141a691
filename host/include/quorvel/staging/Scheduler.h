// The stand-in scheduler: it hands every scheduled item to each processor that uses the item's
// source, in the order the items were scheduled. Items scheduled while a processor is busy (a
// processor injecting into its own output source) are queued and handed on after it returns,
// so delivery never re-enters a processor. Single-threaded: drive it from one thread.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/StagingSource.h>

#include <deque>
#include <unordered_map>
#include <vector>

namespace quorvel::staging {

class ProcessorInterface;

class QUORVEL_HOST_EXPORT Scheduler : public IScheduler {
public:
    Scheduler();
    ~Scheduler() override;

    // Subscribes the processor to the sources its usingSources() lists now; a source listed
    // twice is delivered once. The processor must outlive its subscription.
    void addProcessor(ProcessorInterface& processor);
    void removeProcessor(ProcessorInterface& processor);

    void schedule(const ExclusiveItemRef<StagingItem>& item) override;

private:
    void deliver(const ExclusiveItemRef<StagingItem>& item);

    std::unordered_map<const StagingSource*, std::vector<ProcessorInterface*>> m_subscribers;
    std::deque<ExclusiveItemRef<StagingItem>> m_queue;
    bool m_delivering = false;
};

} // namespace quorvel::staging
