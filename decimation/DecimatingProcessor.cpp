// Construction, configuration and time-source tracking of the decimating processor.
#include <drevane/DecimatingProcessor.h>

#include "decimation/DecimationReductions_p.h"

#include <boost/make_shared.hpp>

#include <stdexcept>

namespace quorvel::staging {
namespace {

// Checks the pointer while the members are being initialized, because the initializer of the
// output source already calls through the input source. A check in the constructor's body would
// come too late.
boost::shared_ptr<const StagingSource> requireSource(boost::shared_ptr<const StagingSource> source)
{
    if (!source)
        throw std::invalid_argument("DecimatingProcessor needs an input source, got an empty pointer");
    return source;
}

} // namespace

DecimatingProcessor::DecimatingProcessor(const pylar::Pylar& pylar, boost::shared_ptr<const StagingSource> inputSource)
    : m_pylar(pylar), m_inputSource(requireSource(std::move(inputSource))),
      m_outputSource(boost::make_shared<GenericSource>(
          m_inputSource->scheduler(), QList<StagingItemId>{stagingItemId<MeasuredQuantitiesItem>()},
          QStringLiteral("decimator output source for %1").arg(m_inputSource->description(), 0, QLatin1Char(' ')))),
      m_decimationPolicy(Average), m_decimationPeriod(Timespan::fromInteger(Timespan::lsbsPerMillisecond() * 1000))
{
    // The initializers set the policy but not the reduction that carries it out; the setter looks
    // it up.
    setDecimationPolicy(m_decimationPolicy);
    QObject::connect(&m_pylar, &pylar::Pylar::timeSourceChanged, this, [this] { connectTimeSource(); });
    // The signal reports only later changes, so the time source already in place is connected
    // here.
    connectTimeSource();
}

DecimatingProcessor::~DecimatingProcessor() = default;

QString DecimatingProcessor::name() const
{
    static const QString name = QStringLiteral("staging::DecimatingProcessor");
    return name;
}

UsingSources DecimatingProcessor::usingSources() const
{
    return {{m_inputSource, SourceDescriptor(0, Timespan::fromInteger(0))}};
}

void DecimatingProcessor::resetProcessor() {}

boost::shared_ptr<const StagingSource> DecimatingProcessor::outputSource() const
{
    return m_outputSource;
}

Timespan DecimatingProcessor::decimationPeriod() const
{
    return m_decimationPeriod;
}

// The period is checked before anything changes, so a refused call leaves the processor as it was.
// An accepted one drops the pending items and the open window, which belong to the old period.
void DecimatingProcessor::setDecimationPeriod(Timespan period)
{
    if (period.toInteger() <= 0)
        throw std::invalid_argument("DecimatingProcessor::setDecimationPeriod needs a period greater than zero");
    m_decimationPeriod = period;
    reset();
    endWindow();
}

DecimatingProcessor::DecimationPolicy DecimatingProcessor::decimationPolicy() const
{
    return m_decimationPolicy;
}

// Finds the policy's reduction in the shared table and drops the pending items. Unlike a new
// period, a new policy leaves the window and its start alone.
void DecimatingProcessor::setDecimationPolicy(DecimationPolicy policy)
{
    for (const auto& entry : DecimationReductions::all)
        if (entry.policy == policy)
            m_decimationFunction = entry.reduction;
    m_decimationPolicy = policy;
    reset();
}

// Clears only the pending items; the window's state belongs to endWindow().
void DecimatingProcessor::reset()
{
    m_pendingItems.clear();
}

void DecimatingProcessor::connectTimeSource()
{
    // The former source's connections go first, or its time jumps would still end windows here.
    for (const QMetaObject::Connection& connection : qAsConst(m_timeSourceConnections))
        QObject::disconnect(connection);
    m_timeSourceConnections.clear();

    // Without a time source no connections are made, but the window is still ended below.
    if (const QPointer<pylar::ITimeSource> timeSource = m_pylar.timeSource()) {
        m_timeSourceConnections.append(QObject::connect(timeSource.data(), &pylar::ITimeSource::nonMonotonicTimeChange,
                                                        this, [this] { handleTimeJump(); }));
        m_timeSourceConnections.append(QObject::connect(timeSource.data(), &pylar::ITimeSource::discontinuousTimeChange,
                                                        this, [this] { handleTimeJump(); }));
    }
    // Ends the window but keeps the pending items, whereas a time jump drops both.
    endWindow();
}

void DecimatingProcessor::handleTimeJump()
{
    endWindow();
    reset();
}

// The start and the flag are cleared together, so no start from an earlier time line outlives its
// window. Pending items are neither reduced nor dropped here.
void DecimatingProcessor::endWindow()
{
    m_periodStart = Timestamp();
    m_windowOpen = false;
}

} // namespace quorvel::staging
