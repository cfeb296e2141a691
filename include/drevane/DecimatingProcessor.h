// A processor that thins out the measured-quantities items of one input source.
//
// It lays consecutive periods of decimationPeriod() over the item times, aligned to whole
// multiples of the period counted from the zero timestamp. An item later than the end of the
// current period closes it: the values of each quantity in the period (NaN values left out) are
// reduced by the decimation policy, and one item per period boundary passed is injected into
// outputSource(). The first item of a window gets an item without values at its period start;
// flush() injects a StopStagingItem. A period is closed only by a later item, never by the end of
// the input.
//
// The processor follows the time source of the Pylar object: when the time source is replaced,
// or reports a non-monotonic or discontinuous change of time, the next item opens a new window
// (a time jump also drops the pending items).
//
// Lifetimes: the Pylar object must outlive the processor, which keeps a reference to it (the
// factory refuses a temporary). The processor holds its input and output sources; a scheduler
// keeps a plain pointer to each processor added to it, so remove the processor from its scheduler
// before destroying it. The output source lives on for whoever else holds it.
//
// Threads: the processor belongs to the thread that created it, the Qt way. Drive it there
// (processItem, flush, the setters), one call at a time; name() may be called from any thread.
// Time-source signals emitted in that thread take effect at once. Signals emitted in another
// thread are queued and take effect only when the processor's thread processes its Qt events
// (a QCoreApplication exists and that thread runs exec() or processEvents()); without an event
// loop they never arrive.
#pragma once

#include <drevane/drevane_export.h>

#include <quorvel/pylar/Pylar.h>
#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/ProcessorFactory.h>
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <QList>
#include <QMetaObject>

#include <deque>
#include <vector>

namespace quorvel::staging {

class DREVANE_EXPORT DecimatingProcessor : public QObjectBasedProcessor {
public:
    enum DecimationPolicy : int {
        Average = 0,
        Min = 1,
        Max = 2,
        Median = 3,
        Last = 4,
        Count = 5,
        Sum = 6,
        First = 7,
        StdDev = 8,
    };

    ~DecimatingProcessor() override;

    QString name() const override;
    void processItem(const ExclusiveItemRef<StagingItem>& item) override;
    // Injects a StopStagingItem; the open period stays open.
    void flush() override;
    // Does nothing: the window survives a reset of the pipeline.
    void resetProcessor() override;
    UsingSources usingSources() const override;

    // The same source on every call; it outlives the processor for its other holders.
    [[nodiscard]] boost::shared_ptr<const StagingSource> outputSource() const;

    Timespan decimationPeriod() const;
    // Drops the pending items; the next item opens a new window. A period of zero or less is
    // refused: it throws std::invalid_argument and leaves the processor as it was.
    void setDecimationPeriod(Timespan period);

    // As last set, even a value outside the enumerators.
    DecimationPolicy decimationPolicy() const;
    // Drops the pending items; the current period keeps its start. A value outside the
    // enumerators is stored but keeps the previous reduction.
    void setDecimationPolicy(DecimationPolicy policy);

private:
    friend class ProcessorFactory;
    friend struct DecimationReductions;

    using DecimationFunction = double (*)(std::vector<double>&);
    using Values = MeasuredQuantitiesItem::Values;

    // Throws std::invalid_argument for an empty input source.
    DecimatingProcessor(const pylar::Pylar& pylar, boost::shared_ptr<const StagingSource> inputSource);
    // A temporary Pylar would be gone before the processor first needs it.
    DecimatingProcessor(const pylar::Pylar&& pylar, boost::shared_ptr<const StagingSource> inputSource) = delete;

    void reset();
    void connectTimeSource();
    void handleTimeJump();
    // Back to waiting: the next accepted item opens a new window.
    void endWindow();

    void openWindow(const Timestamp& itemTime);
    void closePeriods(const Timestamp& itemTime);
    bool periodEndsBefore(const Timestamp& time) const;
    void discardItemsBeforePeriod();
    bool holdsItemsOfPeriod() const;
    Values decimateAndConsume();
    bool collectListedQuantities(const Values& values);
    void collectByWalking(const Values& values);
    std::vector<double>& findValueList(MeasuredQuantity::Type type, std::size_t& next);
    Values reduceValueLists();
    void injectItem(const Values& values);

    static double decimateToAverage(std::vector<double>& values);
    static double decimateToMin(std::vector<double>& values);
    static double decimateToMax(std::vector<double>& values);
    static double decimateToMedian(std::vector<double>& values);
    static double decimateToLast(std::vector<double>& values);
    static double decimateToCount(std::vector<double>& values);
    static double decimateToSum(std::vector<double>& values);
    static double decimateToFirst(std::vector<double>& values);
    static double decimateToStdDev(std::vector<double>& values);

    DecimationFunction m_decimationFunction = nullptr;
    const pylar::Pylar& m_pylar;
    boost::shared_ptr<const StagingSource> m_inputSource;
    boost::shared_ptr<GenericSource> m_outputSource;
    DecimationPolicy m_decimationPolicy = Average;
    Timespan m_decimationPeriod;
    Timestamp m_periodStart;
    // The zero timestamp is also the null one, so whether a window is open is kept apart.
    bool m_windowOpen = false;
    std::deque<boost::shared_ptr<StagingItem>> m_pendingItems;
    QList<QMetaObject::Connection> m_timeSourceConnections;

    // The values of each quantity in the period being closed. The quantities stay between
    // closings, for the next to look them up in the same order; the lists' room is the thread's,
    // lent to each closing.
    struct ValueList {
        MeasuredQuantity::Type type;
        std::vector<double> values;
    };
    std::vector<ValueList> m_valueLists;
};

} // namespace quorvel::staging
