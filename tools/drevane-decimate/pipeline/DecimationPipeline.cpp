/*
 * Builds and drives a pipeline that turns recorded rows into decimated results. The constructor
 * wires one input source to a decimator per policy and joins their output sources in a csv or log
 * sink, with two further decimators when a plot is wanted. A fed row has its time shifted, is
 * checked for a time jump against the latest time, and is then injected as an item. At the end of
 * the input, the latest period is closed before the decimators are flushed.
 */
#include "pipeline/DecimationPipeline.h"

#include "pipeline/PlotSink.h"

#include "csv/InputError.h"

#include <drevane/LoggingSink.h>

#include <boost/make_shared.hpp>

#include <limits>

namespace quorvel::drevane::decimate {
namespace {

// Keeps the order of the quantities, because each row's values are matched to these types by
// position.
staging::MeasuredQuantitiesItem::Types typesOf(const std::vector<Quantity>& quantities)
{
    staging::MeasuredQuantitiesItem::Types types;
    for (const Quantity& quantity : quantities)
        types.push_back(quantity.type);
    return types;
}

// Pairs decimators with policies by index, so the decimators must have been made from
// settings.policies in the same order. The log sink takes the sources alone; the quantities, the
// time settings and the stream matter to the csv sink only.
std::unique_ptr<staging::QObjectBasedProcessor>
makeOutput(const PipelineSettings& settings,
           const std::vector<std::unique_ptr<staging::DecimatingProcessor>>& decimators,
           const std::vector<Quantity>& quantities, std::ostream& out)
{
    if (settings.format == OutputFormat::Csv) {
        std::vector<CsvSource> sources;
        for (std::size_t index = 0; index < decimators.size(); ++index)
            sources.push_back({decimators[index]->outputSource(), std::string(nameOf(settings.policies[index]))});
        ResultTimeSettings times;
        times.inputFormat = settings.timeFormat;
        times.outputFormat = settings.outputTime.value_or(settings.timeFormat);
        times.unit = settings.timeUnit;
        times.utcOffsetMinutes = settings.utcOffsetMinutes;
        // The same shift that feed adds to the row times, since the decimators work on that
        // shifted clock.
        times.clockShift = clockShift(settings);
        times.period = static_cast<unsigned long long>(settings.period.toInteger());
        times.stamp = settings.stamp;
        return staging::ProcessorFactory::create<CsvSink>(std::move(sources), quantities, ResultTimes(times),
                                                          settings.gaps, out);
    }
    std::vector<boost::shared_ptr<const staging::StagingSource>> sources;
    for (const auto& decimator : decimators)
        sources.push_back(decimator->outputSource());
    return staging::ProcessorFactory::create<LoggingSink>(std::move(sources));
}

} // namespace

// Only the remainder of the offset matters to alignment. At a period of one hour, 330 minutes are
// 198,000,000,000 ticks and leave 18,000,000,000, half an hour. A negative offset leaves a
// remainder of zero or below, so -210 minutes give minus half an hour, and adding the period makes
// it plus half an hour. The result is at least 0 and less than the period, which must not be zero.
unsigned long long clockShift(const PipelineSettings& settings)
{
    const long long period = settings.period.toInteger();
    const long long offset = settings.utcOffsetMinutes * 60LL * 10'000'000LL % period;
    return static_cast<unsigned long long>(offset < 0 ? offset + period : offset);
}

unsigned long long shiftedTicks(unsigned long long ticks, unsigned long long clockShift, std::uint64_t line)
{
    // Compared by subtraction, because the unsigned sum would wrap round to a small time instead
    // of failing.
    if (ticks > std::numeric_limits<unsigned long long>::max() - clockShift)
        throw InputError({line, 0}, "the time lies beyond the last timestamp on the --utc-offset clock");
    return ticks + clockShift;
}

// Takes the names in the order of the policies, as makeOutput does for the sources, so that the
// headings stand over the right columns.
std::string csvHeader(const PipelineSettings& settings, const std::vector<Quantity>& quantities)
{
    std::vector<std::string> sources;
    for (const Policy policy : settings.policies)
        sources.emplace_back(nameOf(policy));
    return csvHeader(quantities, sources);
}

DecimationPipeline::DecimationPipeline(const PipelineSettings& settings, const std::vector<Quantity>& quantities,
                                       std::ostream& out, plot::PlotData* plot)
    : m_itemBlocks(typesOf(quantities)), m_scheduler(boost::make_shared<staging::Scheduler>()),
      m_input(boost::make_shared<staging::GenericSource>(
          m_scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()},
          QStringLiteral("recorded measurement"))),
      m_period(static_cast<unsigned long long>(settings.period.toInteger())), m_clockShift(clockShift(settings))
{
    if (settings.timeJump)
        m_timeJump = static_cast<unsigned long long>(settings.timeJump->toInteger());
    // Before the decimators, which connect to the time source current when they are made.
    m_pylar.setTimeSource(&m_timeSource);
    for (const Policy policy : settings.policies)
        m_decimators.push_back(addDecimator(settings.period, policy));
    m_output = makeOutput(settings, m_decimators, quantities, out);
    // makeOutput returns a CsvSink for exactly this format, which is what makes the static cast
    // valid.
    if (settings.format == OutputFormat::Csv)
        m_csv = static_cast<CsvSink*>(m_output.get());
    m_scheduler->addProcessor(*m_output);
    if (plot)
        attachPlot(quantities, settings, *plot);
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

// Needs m_decimators filled, as the policy lines are drawn from the same decimators that feed the
// output. The band's two are kept in a list of their own, so they add no columns to the output.
void DecimationPipeline::attachPlot(const std::vector<Quantity>& quantities, const PipelineSettings& settings,
                                    plot::PlotData& plot)
{
    std::vector<PlotSink::Source> bandSources;
    for (const Policy policy : {Policy::Min, Policy::Max}) {
        m_bandDecimators.push_back(addDecimator(settings.period, policy));
        bandSources.push_back(m_bandDecimators.back()->outputSource());
    }
    std::vector<PlotSink::Source> policySources;
    for (const auto& decimator : m_decimators)
        policySources.push_back(decimator->outputSource());
    m_plotSink = staging::ProcessorFactory::create<PlotSink>(std::move(bandSources), std::move(policySources),
                                                             quantities, settings.gaps, plot);
    m_scheduler->addProcessor(*m_plotSink);
}

// The shift comes first, so the order and the jump test work on the decimators' clock. A time that
// cannot be shifted throws before anything is recorded or injected.
void DecimationPipeline::feed(const MeasurementRow& row)
{
    const unsigned long long ticks = shiftedTicks(row.ticks, m_clockShift, row.line);
    trackTime(ticks, row.line);
    const utilities::Timestamp time = utilities::Timestamp::fromInteger(ticks);
    m_input->inject(m_itemBlocks.make(time, row.values));
}

void DecimationPipeline::trackTime(unsigned long long ticks, std::uint64_t line)
{
    // Live, the clock reports the step before the first time after it.
    if (m_timeJump && m_order.any()) {
        // Testing for a step back first keeps the unsigned difference below from wrapping. With a
        // span of 100 and a latest time of 500, a row at 600 is no jump, 601 is one forward and
        // 499 one back.
        if (ticks < m_order.latest()) {
            m_jumpsBack.add(line);
            reportTimeJump(&pylar::ITimeSource::nonMonotonicTimeChange);
            // Lets this earlier time become the latest. A forward jump needs no restart, since
            // taking its time raises the latest anyway.
            m_order.restart();
        } else if (ticks - m_order.latest() > *m_timeJump) {
            m_jumpsForward.add(line);
            reportTimeJump(&pylar::ITimeSource::discontinuousTimeChange);
        }
    }
    m_order.take(ticks, line);
}

void DecimationPipeline::reportTimeJump(void (pylar::ITimeSource::*signal)())
{
    if (m_csv)
        m_csv->beginWindows();
    (m_timeSource.*signal)();
}

// With a period of 10 and a latest time of 25, the period starts at 20 and the empty item is
// injected at 31. A latest time of exactly 30 counts as the start of the next period and gives 41.
bool DecimationPipeline::closeLatestPeriod()
{
    if (!m_order.any())
        return true;
    const unsigned long long latest = m_order.latest();
    const unsigned long long periodStart = latest - latest % m_period;
    if (periodStart > std::numeric_limits<unsigned long long>::max() - m_period - 1)
        return false;
    m_input->inject(m_itemBlocks.makeEmpty(utilities::Timestamp::fromInteger(periodStart + m_period + 1)));
    return true;
}

Finished DecimationPipeline::finish(bool closeLatest)
{
    Finished finished;
    // When closing is not asked for, no item is injected and the result still counts as closed.
    // The flush follows even if closing failed.
    finished.closed = !closeLatest || closeLatestPeriod();
    flush();
    finished.rowsOutOfOrder = m_order.rowsOutOfOrder();
    return finished;
}

void DecimationPipeline::flush()
{
    for (const auto* decimators : {&m_decimators, &m_bandDecimators}) {
        for (const auto& decimator : *decimators)
            decimator->flush();
    }
}

// Sends the signal whether or not a time-jump span is set, and leaves the jump counts as they are.
void DecimationPipeline::restart()
{
    reportTimeJump(&pylar::ITimeSource::discontinuousTimeChange);
    m_order.restart();
}

} // namespace quorvel::drevane::decimate
