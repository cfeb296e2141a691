#include "pipeline/DecimationPipeline.h"

#include "pipeline/CsvSink.h"
#include "pipeline/PlotSink.h"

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

std::unique_ptr<staging::QObjectBasedProcessor>
makeOutput(const PipelineSettings& settings,
           const std::vector<std::unique_ptr<staging::DecimatingProcessor>>& decimators,
           const std::vector<Quantity>& quantities, std::ostream& out)
{
    if (settings.format == OutputFormat::Csv) {
        std::vector<CsvSource> sources;
        for (std::size_t index = 0; index < decimators.size(); ++index)
            sources.push_back({decimators[index]->outputSource(), std::string(nameOf(settings.policies[index]))});
        return staging::ProcessorFactory::create<CsvSink>(std::move(sources), quantities, settings.timeUnit,
                                                          settings.timeFormat, out);
    }
    std::vector<boost::shared_ptr<const staging::StagingSource>> sources;
    for (const auto& decimator : decimators)
        sources.push_back(decimator->outputSource());
    return staging::ProcessorFactory::create<LoggingSink>(std::move(sources));
}

} // namespace

DecimationPipeline::DecimationPipeline(const PipelineSettings& settings, const std::vector<Quantity>& quantities,
                                       std::ostream& out, plot::PlotData* plot)
    : m_scheduler(boost::make_shared<staging::Scheduler>()),
      m_input(boost::make_shared<staging::GenericSource>(
          m_scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()},
          QStringLiteral("recorded measurement"))),
      m_values(typesOf(quantities)), m_period(static_cast<unsigned long long>(settings.period.toInteger()))
{
    if (settings.timeJump)
        m_timeJump = static_cast<unsigned long long>(settings.timeJump->toInteger());
    // Before the decimators, which connect to the time source current when they are made.
    m_pylar.setTimeSource(&m_timeSource);
    for (const Policy policy : settings.policies)
        m_decimators.push_back(addDecimator(settings.period, policy));
    m_output = makeOutput(settings, m_decimators, quantities, out);
    m_scheduler->addProcessor(*m_output);
    if (plot)
        attachPlot(quantities, settings.period, *plot);
}

DecimationPipeline::~DecimationPipeline() = default;

std::unique_ptr<staging::DecimatingProcessor> DecimationPipeline::addDecimator(utilities::Timespan period,
                                                                               Policy policy)
{
    auto decimator = staging::ProcessorFactory::create<staging::DecimatingProcessor>(m_pylar, m_input);
    decimator->setDecimationPeriod(period);
    decimator->setDecimationPolicy(policy);
    m_scheduler->addProcessor(*decimator);
    return decimator;
}

void DecimationPipeline::attachPlot(const std::vector<Quantity>& quantities, utilities::Timespan period,
                                    plot::PlotData& plot)
{
    std::vector<PlotSink::Source> bandSources;
    for (const Policy policy : {Policy::Min, Policy::Max}) {
        m_bandDecimators.push_back(addDecimator(period, policy));
        bandSources.push_back(m_bandDecimators.back()->outputSource());
    }
    std::vector<PlotSink::Source> policySources;
    for (const auto& decimator : m_decimators)
        policySources.push_back(decimator->outputSource());
    m_plotSink =
        staging::ProcessorFactory::create<PlotSink>(std::move(bandSources), std::move(policySources), quantities, plot);
    m_scheduler->addProcessor(*m_plotSink);
}

void DecimationPipeline::feed(const MeasurementRow& row)
{
    trackTime(row);
    inject(row.ticks, m_values.fill(row.values));
}

void DecimationPipeline::trackTime(const MeasurementRow& row)
{
    const bool earlier = m_fedAny && row.ticks < m_latestTicks;
    const bool first = !m_fedAny;
    m_fedAny = true;
    if (!m_timeJump) {
        if (earlier)
            m_rowsOutOfOrder.add(row.line);
        else
            m_latestTicks = row.ticks;
        return;
    }
    // Live, the clock reports the step before the first time after it.
    if (earlier) {
        m_jumpsBack.add(row.line);
        Q_EMIT m_timeSource.nonMonotonicTimeChange();
    } else if (!first && row.ticks - m_latestTicks > *m_timeJump) {
        m_jumpsForward.add(row.line);
        Q_EMIT m_timeSource.discontinuousTimeChange();
    }
    m_latestTicks = row.ticks;
}

bool DecimationPipeline::closeLatestPeriod()
{
    if (!m_fedAny)
        return true;
    const unsigned long long periodStart = m_latestTicks - m_latestTicks % m_period;
    if (periodStart > std::numeric_limits<unsigned long long>::max() - m_period - 1)
        return false;
    inject(periodStart + m_period + 1, {});
    return true;
}

Finished DecimationPipeline::finish(bool closeLatest)
{
    Finished finished;
    finished.closed = !closeLatest || closeLatestPeriod();
    for (const auto* decimators : {&m_decimators, &m_bandDecimators}) {
        for (const auto& decimator : *decimators)
            decimator->flush();
    }
    finished.rowsOutOfOrder = m_rowsOutOfOrder;
    return finished;
}

void DecimationPipeline::restart()
{
    Q_EMIT m_timeSource.discontinuousTimeChange();
    m_fedAny = false;
    m_latestTicks = 0;
}

void DecimationPipeline::inject(unsigned long long ticks, const staging::MeasuredQuantitiesItem::Values& values)
{
    m_input->inject(boost::allocate_shared<staging::MeasuredQuantitiesItem>(
        ItemAllocator<staging::MeasuredQuantitiesItem>(m_itemBlocks), utilities::Timestamp::fromInteger(ticks),
        staging::DistancesToNextItem(), values));
}

} // namespace quorvel::drevane::decimate
