#include "pipeline/DecimationPipeline.h"

#include "pipeline/CsvSink.h"

#include <drevane/LoggingSink.h>

#include <boost/make_shared.hpp>

#include <limits>

namespace quorvel::drevane::decimate {
namespace {

std::vector<staging::MeasuredQuantity::Type> typesOf(const std::vector<Quantity>& quantities)
{
    std::vector<staging::MeasuredQuantity::Type> types;
    for (const Quantity& quantity : quantities)
        types.push_back(quantity.type);
    return types;
}

std::unique_ptr<staging::QObjectBasedProcessor> makeOutput(const PipelineSettings& settings,
                                                           boost::shared_ptr<const staging::StagingSource> source,
                                                           const std::vector<Quantity>& quantities, std::ostream& out)
{
    if (settings.format == OutputFormat::Csv)
        return staging::ProcessorFactory::create<CsvSink>(std::move(source), quantities, settings.timeUnit,
                                                          settings.timeFormat, out);
    return staging::ProcessorFactory::create<LoggingSink>(
        std::vector<boost::shared_ptr<const staging::StagingSource>>{std::move(source)});
}

} // namespace

DecimationPipeline::DecimationPipeline(const PipelineSettings& settings, const std::vector<Quantity>& quantities,
                                       std::ostream& out)
    : m_scheduler(boost::make_shared<staging::Scheduler>()),
      m_input(boost::make_shared<staging::GenericSource>(
          m_scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()},
          QStringLiteral("recorded measurement"))),
      m_decimator(staging::ProcessorFactory::create<staging::DecimatingProcessor>(m_pylar, m_input)),
      m_output(makeOutput(settings, m_decimator->outputSource(), quantities, out)), m_values(typesOf(quantities))
{
    m_decimator->setDecimationPeriod(settings.period);
    m_decimator->setDecimationPolicy(settings.policy);
    m_scheduler->addProcessor(*m_decimator);
    m_scheduler->addProcessor(*m_output);
}

DecimationPipeline::~DecimationPipeline() = default;

void DecimationPipeline::feed(const MeasurementRow& row)
{
    if (m_fedAny && row.ticks < m_latestTicks) {
        if (m_rowsOutOfOrder++ == 0)
            m_firstLineOutOfOrder = row.line;
    } else {
        m_latestTicks = row.ticks;
    }
    m_fedAny = true;
    inject(row.ticks, m_values.fill(row.values));
}

bool DecimationPipeline::closeLatestPeriod()
{
    if (!m_fedAny)
        return true;
    const auto period = static_cast<unsigned long long>(m_decimator->decimationPeriod().toInteger());
    const unsigned long long periodStart = m_latestTicks - m_latestTicks % period;
    if (periodStart > std::numeric_limits<unsigned long long>::max() - period - 1)
        return false;
    inject(periodStart + period + 1, {});
    return true;
}

void DecimationPipeline::flush()
{
    m_decimator->flush();
}

void DecimationPipeline::inject(unsigned long long ticks, const staging::MeasuredQuantitiesItem::Values& values)
{
    m_input->inject(staging::MeasuredQuantitiesItem::create(utilities::Timestamp::fromInteger(ticks),
                                                            staging::DistancesToNextItem(), values));
}

} // namespace quorvel::drevane::decimate
