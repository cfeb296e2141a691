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

void Scheduler::schedule(const ExclusiveItemRef<StagingItem>& item)
{
    m_queue.push_back(item);
    if (!m_delivering)
        deliverQueued();
}

void Scheduler::deliverQueued()
{
    struct DeliveringFlag {
        bool& flag;
        explicit DeliveringFlag(bool& f) : flag(f) { flag = true; }
        ~DeliveringFlag() { flag = false; }
    } delivering(m_delivering);

    while (!m_queue.empty()) {
        const ExclusiveItemRef<StagingItem> item = std::move(m_queue.front());
        m_queue.pop_front();
        const auto subscribers = m_subscribers.find(item->source().get());
        if (subscribers == m_subscribers.end())
            continue;
        for (ProcessorInterface* processor : subscribers->second)
            processor->processItem(item);
    }
}

} // namespace quorvel::staging
