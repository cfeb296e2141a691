// What a processor offers the scheduler: the sources it consumes and the handling of their items.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/StagingItem.h>

#include <QObject>
#include <QString>
#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace quorvel::staging {

class StagingSource;

// How a processor wants a source delivered. The stand-in scheduler delivers every source in
// injection order and keeps both hints for hosts that look at them.
class QUORVEL_HOST_EXPORT SourceDescriptor {
public:
    SourceDescriptor(int priority, const Timespan& latency) : m_priority(priority), m_latency(latency) {}

    int priority() const { return m_priority; }
    Timespan latency() const { return m_latency; }

    friend bool operator==(const SourceDescriptor& a, const SourceDescriptor& b)
    {
        return a.m_priority == b.m_priority && a.m_latency == b.m_latency;
    }

private:
    int m_priority;
    Timespan m_latency;
};

using UsingSources = std::vector<std::pair<boost::shared_ptr<const StagingSource>, SourceDescriptor>>;

class QUORVEL_HOST_EXPORT ProcessorInterface {
public:
    virtual ~ProcessorInterface();
    virtual QString name() const = 0;
    virtual void processItem(const ExclusiveItemRef<StagingItem>& item) = 0;
    // End of the input streams; the default does nothing.
    virtual void flush();
    // The host restarts the pipeline; the default does nothing.
    virtual void resetProcessor();
    virtual UsingSources usingSources() const = 0;
};

class QUORVEL_HOST_EXPORT QObjectBasedProcessor : public QObject, public ProcessorInterface {
protected:
    QObjectBasedProcessor();

public:
    ~QObjectBasedProcessor() override;
};

} // namespace quorvel::staging
