/*
 * Routes each item by its source to the subscriptions listed for it. schedule() finds that list,
 * through a one-entry cache when sources repeat, then either calls a lone idle processor directly
 * or goes through the queues. The busy flag ties the paths together: a nested schedule() only
 * queues for a busy processor, and the delivery already on the stack drains that queue before it
 * returns.
 */
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/Scheduler.h>

#include <algorithm>

namespace quorvel::staging {
namespace {

// Clears the flag on scope exit, so a processor that throws does not stay busy and miss every
// later item.
class BusyFlag {
public:
    explicit BusyFlag(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyFlag() { m_busy = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& m_busy;
};

} // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::addProcessor(ProcessorInterface& processor)
{
    // A remembered lookup may say that a source has no subscribers, which the additions below can
    // make untrue.
    m_lastSource = nullptr;
    Subscription& subscription = subscriptionOf(processor);
    for (const auto& [source, descriptor] : processor.usingSources()) {
        auto& subscribers = m_subscribers[source.get()];
        if (std::find(subscribers.begin(), subscribers.end(), &subscription) == subscribers.end())
            subscribers.push_back(&subscription);
    }
}

void Scheduler::removeProcessor(ProcessorInterface& processor)
{
    const auto found = std::find_if(m_subscriptions.begin(), m_subscriptions.end(),
                                    [&](const auto& subscription) { return subscription->processor == &processor; });
    if (found == m_subscriptions.end())
        return;
    m_lastSource = nullptr;
    // The raw pointers must go before the subscription they point to is freed. A list left empty
    // stays in the map, and schedule() then delivers to nobody.
    for (auto& [source, subscribers] : m_subscribers)
        subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), found->get()), subscribers.end());
    m_subscriptions.erase(found);
}

Scheduler::Subscription& Scheduler::subscriptionOf(ProcessorInterface& processor)
{
    for (const auto& subscription : m_subscriptions)
        if (subscription->processor == &processor)
            return *subscription;
    // Held by pointer, so that its address, which the subscriber lists keep, survives growth of
    // the vector.
    m_subscriptions.push_back(std::make_unique<Subscription>(Subscription{&processor, {}, false}));
    return *m_subscriptions.back();
}

// Out of line, as queueAndDeliver: the common path through schedule(), one idle processor of the
// last source, then saves and restores only two registers.
[[gnu::noinline]] const std::vector<Scheduler::Subscription*>* Scheduler::lookUpSubscribers(const StagingSource* source)
{
    const auto found = m_subscribers.find(source);
    m_lastSource = source;
    // Points into the map, whose elements stay in place when it rehashes.
    m_lastSubscribers = found == m_subscribers.end() ? nullptr : &found->second;
    return m_lastSubscribers;
}

void Scheduler::schedule(const ExclusiveItemRef<StagingItem>& item)
{
    const StagingSource* const source = item->m_source;
    // A null m_lastSource means nothing is remembered, so a null source must not count as a match.
    const std::vector<Subscription*>* const found =
        source == m_lastSource && source ? m_lastSubscribers : lookUpSubscribers(source);
    if (!found)
        return;
    const std::vector<Subscription*>& subscribers = *found;

    // The common case, one idle processor with nothing waiting, needs no queue.
    if (subscribers.size() == 1 && !subscribers.front()->busy && subscribers.front()->pending.empty()) {
        deliver(*subscribers.front(), item);
        return;
    }
    queueAndDeliver(subscribers, item);
}

// Queues for every processor before delivering to any, so that what the first one injects
// meanwhile reaches the others after this item.
[[gnu::noinline]] void Scheduler::queueAndDeliver(const std::vector<Subscription*>& subscribers,
                                                  const ExclusiveItemRef<StagingItem>& item)
{
    for (Subscription* subscription : subscribers)
        subscription->pending.push_back(item);
    // Say A and B both get item 1, and A meanwhile injects item 2 for B alone. B already has 1
    // waiting, so the nested call queues 2 behind it and delivers 1, then 2; this loop then finds
    // B's queue empty.
    for (Subscription* subscription : subscribers)
        deliverPending(*subscription);
}

void Scheduler::deliver(Subscription& subscription, const ExclusiveItemRef<StagingItem>& item)
{
    {
        const BusyFlag busy(subscription.busy);
        subscription.processor->processItem(item);
    }
    // The flag's scope has closed by now; were it still set, deliverPending() would return at once
    // and strand what was queued during the call.
    if (!subscription.pending.empty())
        deliverPending(subscription);
}

void Scheduler::deliverPending(Subscription& subscription)
{
    if (subscription.busy)
        return;
    const BusyFlag busy(subscription.busy);
    while (!subscription.pending.empty()) {
        // Taken off the queue before the call, since the processor may append to the same queue
        // while it runs.
        const ExclusiveItemRef<StagingItem> next = std::move(subscription.pending.front());
        subscription.pending.pop_front();
        subscription.processor->processItem(next);
    }
}

} // namespace quorvel::staging
