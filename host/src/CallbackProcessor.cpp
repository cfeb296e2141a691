/*
 * Turns a plain function into a processor: the constructor fixes the sources and the function, and
 * each delivered item goes straight to that function on the caller's stack.
 */
#include <quorvel/staging/CallbackProcessor.h>

#include <stdexcept>
#include <utility>

namespace quorvel::staging {
namespace {

// Checked while the members are initialized, so an empty function throws before a processor exists
// and processItem() can call it untested.
CallbackProcessor::Callback requireCallback(CallbackProcessor::Callback callback)
{
    if (!callback)
        throw std::invalid_argument("CallbackProcessor needs a function to hand its items to, got an empty one");
    return callback;
}

} // namespace

CallbackProcessor::CallbackProcessor(std::vector<boost::shared_ptr<const StagingSource>> sources, Callback callback)
    : m_sources(std::move(sources)), m_callback(requireCallback(std::move(callback)))
{
}

CallbackProcessor::~CallbackProcessor() = default;

QString CallbackProcessor::name() const
{
    return QStringLiteral("staging::CallbackProcessor");
}

void CallbackProcessor::processItem(const ExclusiveItemRef<StagingItem>& item)
{
    m_callback(item);
}

UsingSources CallbackProcessor::usingSources() const
{
    UsingSources sources;
    for (const auto& source : m_sources)
        sources.emplace_back(source, SourceDescriptor(0, Timespan::fromInteger(0)));
    return sources;
}

} // namespace quorvel::staging
