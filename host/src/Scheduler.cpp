#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/Scheduler.h>

#include <algorithm>

namespace quorvel::staging {

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::addProcessor(ProcessorInterface& processor)
{
    for (const auto& [source, descriptor] : processor.usingSources()) {
        auto& subscribers = m_subscribers[source.get()];
        if (std::find(subscribers.begin(), subscribers.end(), &processor) == subscribers.end())
            subscribers.push_back(&processor);
    }
}

void Scheduler::removeProcessor(ProcessorInterface& processor)
{
    for (auto& [source, subscribers] : m_subscribers)
        subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), &processor), subscribers.end());
}

// An item scheduled while nothing is being delivered and nothing is queued goes straight to
// its processors, which spares the queue's copy of it; everything else keeps its turn in the
// queue.
void Scheduler::schedule(const ExclusiveItemRef<StagingItem>& item)
{
    if (m_delivering) {
        m_queue.push_back(item);
        return;
    }
    struct DeliveringFlag {
        bool& flag;
        explicit DeliveringFlag(bool& f) : flag(f) { flag = true; }
        ~DeliveringFlag() { flag = false; }
    } delivering(m_delivering);

    if (m_queue.empty())
        deliver(item);
    else
        m_queue.push_back(item);
    while (!m_queue.empty()) {
        const ExclusiveItemRef<StagingItem> next = std::move(m_queue.front());
        m_queue.pop_front();
        deliver(next);
    }
}

void Scheduler::deliver(const ExclusiveItemRef<StagingItem>& item)
{
    const auto subscribers = m_subscribers.find(item->source().get());
    if (subscribers == m_subscribers.end())
        return;
    for (ProcessorInterface* processor : subscribers->second)
        processor->processItem(item);
}

} // namespace quorvel::staging
