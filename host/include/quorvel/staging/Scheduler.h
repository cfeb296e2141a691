// The stand-in scheduler: it hands every scheduled item to each processor that uses the item's
// source, and each processor gets its items in the order they were scheduled. An idle processor
// gets an item at once, so a processor's output reaches the processors downstream while it is
// still working; an item for a busy processor (one injecting into its own output source) waits
// until it returns, so delivery never re-enters a processor. Single-threaded: drive it from one
// thread, and add or remove processors only while nothing is being delivered.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/StagingSource.h>

#include <deque>
#include <memory>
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
    struct Subscription {
        ProcessorInterface* processor;
        std::deque<ExclusiveItemRef<StagingItem>> pending;
        bool busy = false;
    };

    Subscription& subscriptionOf(ProcessorInterface& processor);
    // The subscribers of `source`, null for none, remembered as the last source's.
    const std::vector<Subscription*>* lookUpSubscribers(const StagingSource* source);
    static void queueAndDeliver(const std::vector<Subscription*>& subscribers,
                                const ExclusiveItemRef<StagingItem>& item);
    static void deliver(Subscription& subscription, const ExclusiveItemRef<StagingItem>& item);
    static void deliverPending(Subscription& subscription);

    std::vector<std::unique_ptr<Subscription>> m_subscriptions;
    std::unordered_map<const StagingSource*, std::vector<Subscription*>> m_subscribers;
    // The last source looked up, and its subscribers: the items of a pipeline mostly come from
    // one source in runs, which thus skip the hashing. Forgotten whenever the subscriptions change.
    const StagingSource* m_lastSource = nullptr;
    const std::vector<Subscription*>* m_lastSubscribers = nullptr;
};

} // namespace quorvel::staging
