// The program's staging pipeline, built of the host's own parts: the recorded rows enter a
// GenericSource, the scheduler hands them to a DecimatingProcessor, and each item of its output
// source goes on to a LoggingSink (log format) or a CsvWriter (csv format) as it is injected, so
// a long pause at a short period is written out as it goes. Drive it from one thread.
#pragma once

#include "MeasurementRows.h"
#include "TimeParsing.h"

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
};

class DecimationPipeline {
public:
    // The log format points the host's loggers at `out`, so build the pipeline before anything
    // logs. The csv format writes its header at once.
    DecimationPipeline(const PipelineSettings& settings, const std::vector<Quantity>& quantities, std::ostream& out);
    ~DecimationPipeline();

    // Injects the row as one measured-quantities item, whatever its time.
    void feed(const MeasurementRow& row);
    // Hands the decimator one item without values one tick after the end of the period that
    // holds the latest time fed, which closes that period. Without any row there is nothing to
    // close. False, and nothing done, when that tick would lie beyond the last Timestamp.
    bool closeLatestPeriod();
    // The end of the input.
    void flush();

    // Rows earlier than a row fed before them, and the line of the first of them.
    std::uint64_t rowsOutOfOrder() const { return m_rowsOutOfOrder; }
    std::uint64_t firstLineOutOfOrder() const { return m_firstLineOutOfOrder; }

private:
    void inject(unsigned long long ticks, const staging::MeasuredQuantitiesItem::Values& values);

    pylar::Pylar m_pylar;
    boost::shared_ptr<staging::Scheduler> m_scheduler;
    boost::shared_ptr<staging::GenericSource> m_input;
    std::unique_ptr<staging::DecimatingProcessor> m_decimator;
    std::unique_ptr<staging::QObjectBasedProcessor> m_output;

    bool m_fedAny = false;
    unsigned long long m_latestTicks = 0;
    std::uint64_t m_rowsOutOfOrder = 0;
    std::uint64_t m_firstLineOutOfOrder = 0;
};

} // namespace quorvel::drevane::decimate
