/*
 * Writes measured quantities that arrive from a fixed list of sources to the shared logger. The
 * constructor takes over the list, usingSources() asks for each source in it, and processItem()
 * then logs what is delivered. No item is stored or passed on.
 */
#include <drevane/LoggingSink.h>

#include "frame/SharedLogger.h"

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <fmt/ostream.h>

namespace quorvel::drevane {

LoggingSink::LoggingSink(std::vector<boost::shared_ptr<const staging::StagingSource>> sources)
    : m_sources(std::move(sources))
{
}

LoggingSink::~LoggingSink() = default;

QString LoggingSink::name() const
{
    static const QString name = QStringLiteral("trending::LoggingSink");
    return name;
}

staging::UsingSources LoggingSink::usingSources() const
{
    staging::UsingSources sources;
    sources.reserve(m_sources.size());
    for (const auto& source : m_sources)
        sources.emplace_back(source, staging::SourceDescriptor(0, staging::Timespan::fromInteger(0)));
    return sources;
}

void LoggingSink::processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref)
{
    // Items of other types are skipped without a log line. This check is also what makes the
    // static_cast below valid, so it must come first.
    if (!(ref->itemType() == staging::stagingItemId<staging::MeasuredQuantitiesItem>()))
        return;
    const auto& item = static_cast<const staging::MeasuredQuantitiesItem&>(*ref);

    // The source appears only as its address, enough to tell sources apart within one run.
    sharedLogger()->info("item from source {} with timestamp {}", static_cast<const void*>(item.source().get()),
                         fmt::streamed(item.itemTime()));
    for (const staging::MeasuredQuantity::Type type : item.containedTypes())
        sharedLogger()->info("\t{}: {}", fmt::streamed(type), item.value(type));
}

} // namespace quorvel::drevane
