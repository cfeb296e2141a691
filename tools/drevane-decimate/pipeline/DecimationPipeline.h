// The program's staging pipeline, built of the host's own parts: the recorded rows enter a
// GenericSource, the scheduler hands them to one DecimatingProcessor per policy, and each item
// of their output sources goes on to a LoggingSink (log format) or a CsvSink (csv format) as it
// is injected, so a long pause at a short period is written out as it goes. The decimators
// follow the pipeline's own time source, which reports a jump in the rows' times as a live
// clock would when told to. For a picture, a minimum and a maximum decimator of the same period
// join them on the input, and a PlotSink gathers the band and the lines. Drive it from one thread.
#pragma once

#include "input/MeasurementRows.h"
#include "pipeline/CsvSink.h"
#include "pipeline/ItemBlocks.h"
#include "pipeline/PolicyList.h"
#include "pipeline/ResultTimes.h"
#include "pipeline/TimeOrder.h"
#include "plot/PlotData.h"
#include "text/TimeFormat.h"
#include "text/TimeUnits.h"

#include <drevane/DecimatingProcessor.h>

#include <quorvel/pylar/ITimeSource.h>
#include <quorvel/pylar/Pylar.h>
#include <quorvel/staging/Scheduler.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace quorvel::drevane::decimate {

enum class OutputFormat { Log, Csv };

struct PipelineSettings {
    utilities::Timespan period;
    // One decimator each, in this order; at least one, none twice.
    std::vector<Policy> policies{Policy::Average};
    OutputFormat format = OutputFormat::Log;
    TimeUnit timeUnit = TimeUnit::Seconds;
    // The csv format writes times as the input did: in timeUnit, or as ISO 8601 UTC times.
    TimeFormat timeFormat = TimeFormat::Number;
    // A row earlier than the latest, or later by more than this (> 0), is a time jump. None: rows
    // are passed on whatever their times.
    std::optional<utilities::Timespan> timeJump;

    // How the csv (and the picture, for gaps) shows the results; the log shows them as they are.
    GapDisplay gaps = GapDisplay::Repeat;
    ResultStamp stamp = ResultStamp::End;
    // None: as the input wrote them.
    std::optional<TimeFormat> outputTime;
    // The clock, east of UTC, on which periods align and ISO times are written.
    int utcOffsetMinutes = 0;
};

// What the pipeline adds to every row's time so that periods, which align to whole multiples
// of the period, align on the settings' clock: its offset from UTC modulo the period.
[[nodiscard]] unsigned long long clockShift(const PipelineSettings& settings);
// A row's time shifted so; one that would lie beyond the last timestamp is an InputError at
// the row's line.
[[nodiscard]] unsigned long long shiftedTicks(unsigned long long ticks, unsigned long long clockShift,
                                              std::uint64_t line);

// The csv format's header line, which the owner of the output writes once before the rows of
// however many pipelines.
[[nodiscard]] std::string csvHeader(const PipelineSettings& settings, const std::vector<Quantity>& quantities);

// How an input ended: whether its latest period was closed as asked, and the rows that came
// earlier than a row before them.
struct Finished {
    bool closed = true;
    JumpCount rowsOutOfOrder;
};

class DecimationPipeline {
public:
    // The csv format writes its rows to `out`; the log format writes through the host's loggers,
    // which the caller points where the output goes. With `plot` (whose policies are the
    // settings' and which outlives the pipeline), the decimations are drawn into it too.
    DecimationPipeline(const PipelineSettings& settings, const std::vector<Quantity>& quantities, std::ostream& out,
                       plot::PlotData* plot = nullptr);
    ~DecimationPipeline();

    // Injects the row as one measured-quantities item, whatever its time; with a time-jump span,
    // a jump to the row's time is reported first.
    void feed(const MeasurementRow& row);
    // The end of the input. Closing the latest period hands the decimators one item without
    // values one tick after the end of the period that holds the latest row's time; without any
    // row there is nothing to close, and it is not closed (nothing done) when that tick would
    // lie beyond the last Timestamp.
    [[nodiscard]] Finished finish(bool closeLatestPeriod);
    // finish's two steps, for pipelines that end side by side: each closes, then each flushes.
    [[nodiscard]] bool closeLatestPeriod();
    void flush();
    // Begins anew, as after a time jump: the next row opens a new window of every decimator, and
    // no row has been fed.
    void restart();

    // The rows fed, on the decimators' clock.
    [[nodiscard]] const TimeOrder& order() const { return m_order; }
    // Without a time-jump span: rows earlier than a row fed before them.
    [[nodiscard]] const JumpCount& rowsOutOfOrder() const { return m_order.rowsOutOfOrder(); }
    // With one: the jumps reported back (nonMonotonicTimeChange) and forward
    // (discontinuousTimeChange).
    [[nodiscard]] const JumpCount& jumpsBack() const { return m_jumpsBack; }
    [[nodiscard]] const JumpCount& jumpsForward() const { return m_jumpsForward; }

private:
    // Takes the row's time into the rows' order, a step back or a long step forward reported
    // first as a time jump with a span.
    void trackTime(unsigned long long ticks, std::uint64_t line);
    void reportTimeJump(void (pylar::ITimeSource::*signal)());
    [[nodiscard]] std::unique_ptr<staging::DecimatingProcessor> addDecimator(utilities::Timespan period, Policy policy);
    void attachPlot(const std::vector<Quantity>& quantities, const PipelineSettings& settings, plot::PlotData& plot);

    // Before everything that may hold an item.
    ItemBlocks m_itemBlocks;
    pylar::ITimeSource m_timeSource;
    pylar::Pylar m_pylar;
    boost::shared_ptr<staging::Scheduler> m_scheduler;
    boost::shared_ptr<staging::GenericSource> m_input;
    std::vector<std::unique_ptr<staging::DecimatingProcessor>> m_decimators;
    std::unique_ptr<staging::QObjectBasedProcessor> m_output;
    // The output when it is csv.
    CsvSink* m_csv = nullptr;
    // With a picture: the band's minimum and maximum decimators, and the sink that draws.
    std::vector<std::unique_ptr<staging::DecimatingProcessor>> m_bandDecimators;
    std::unique_ptr<staging::QObjectBasedProcessor> m_plotSink;
    unsigned long long m_period;
    unsigned long long m_clockShift;
    std::optional<unsigned long long> m_timeJump;

    // With a time-jump span, a row earlier than the latest begins the order anew, so the latest
    // is the last row's time.
    TimeOrder m_order;
    JumpCount m_jumpsBack;
    JumpCount m_jumpsForward;
};

} // namespace quorvel::drevane::decimate
