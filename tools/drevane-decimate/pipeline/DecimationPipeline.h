// The program's staging pipeline, built of the host's own parts: the recorded rows enter a
// GenericSource, the scheduler hands them to a DecimatingProcessor, and each item of its output
// source goes on to a LoggingSink (log format) or a CsvSink (csv format) as it is injected, so
// a long pause at a short period is written out as it goes. Drive it from one thread.
#pragma once

#include "input/MeasurementRows.h"
#include "pipeline/RecycledValues.h"
#include "text/TimeFormat.h"
#include "text/TimeUnits.h"

#include <drevane/DecimatingProcessor.h>

#include <quorvel/pylar/Pylar.h>
#include <quorvel/staging/Scheduler.h>

#include <cstdint>
#include <memory>
#include <ostream>

namespace quorvel::drevane::decimate {

enum class OutputFormat { Log, Csv };

struct PipelineSettings {
    utilities::Timespan period;
    staging::DecimatingProcessor::DecimationPolicy policy = staging::DecimatingProcessor::Average;
    OutputFormat format = OutputFormat::Log;
    TimeUnit timeUnit = TimeUnit::Seconds;
    // The csv format writes times as the input did: in timeUnit, or as ISO 8601 UTC times.
    TimeFormat timeFormat = TimeFormat::Number;
};

class DecimationPipeline {
public:
    // The csv format writes to `out`, its header at once; the log format writes through the
    // host's loggers, which the caller points where the output goes.
    DecimationPipeline(const PipelineSettings& settings, const std::vector<Quantity>& quantities, std::ostream& out);
    ~DecimationPipeline();

    // Injects the row as one measured-quantities item, whatever its time.
    void feed(const MeasurementRow& row);
    // Hands the decimator one item without values one tick after the end of the period that
    // holds the latest time fed, which closes that period. Without any row there is nothing to
    // close. False, and nothing done, when that tick would lie beyond the last Timestamp.
    [[nodiscard]] bool closeLatestPeriod();
    // The end of the input.
    void flush();

    // Rows earlier than a row fed before them, and the line of the first of them.
    [[nodiscard]] std::uint64_t rowsOutOfOrder() const { return m_rowsOutOfOrder; }
    [[nodiscard]] std::uint64_t firstLineOutOfOrder() const { return m_firstLineOutOfOrder; }

private:
    void inject(unsigned long long ticks, const staging::MeasuredQuantitiesItem::Values& values);

    pylar::Pylar m_pylar;
    boost::shared_ptr<staging::Scheduler> m_scheduler;
    boost::shared_ptr<staging::GenericSource> m_input;
    std::unique_ptr<staging::DecimatingProcessor> m_decimator;
    std::unique_ptr<staging::QObjectBasedProcessor> m_output;
    // Fed in this thread, which is the one the decimator releases its items in.
    RecycledValues m_values;

    bool m_fedAny = false;
    unsigned long long m_latestTicks = 0;
    std::uint64_t m_rowsOutOfOrder = 0;
    std::uint64_t m_firstLineOutOfOrder = 0;
};

} // namespace quorvel::drevane::decimate
