// A processor that writes the measured-quantities items of one or more sources as CSV rows under
// csvHeader's line, which whoever owns the output writes once: one row per item time, with the time as the input wrote
// it (a number in its unit, or an ISO 8601 UTC time) and each value in shortest round-trip form, an empty cell where a
// source's item has no value for the quantity. The sources must carry items at the same times in the same order
// (decimators of one input at one period do): a row is written once each source has given its
// item, so a source that runs ahead has its items held until the others catch up; the repeated
// results of a pause are held as one. Every row is written whole. Other items (the stop item) are
// passed over.
//
// With empty gaps, a result that repeats the one before it (the boundaries a pause passes) is
// written with empty cells: a decimator hands a repeated result on as the very values of the item
// before it. With results stamped at their period's start, the item that opens a window, which
// ends no period, is not written.
#pragma once

#include "input/MeasurementRows.h"
#include "pipeline/ResultTimes.h"

#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/ProcessorFactory.h>
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate {

struct CsvSource {
    boost::shared_ptr<const staging::StagingSource> source;
    // The column suffix when there are several sources.
    std::string name;
};

// "time", then one column per quantity and source, the sources of a quantity side by side: named
// after the quantity alone for one source, QUANTITY.SOURCE for several; with its line end.
[[nodiscard]] std::string csvHeader(const std::vector<Quantity>& quantities, const std::vector<std::string>& sources);

class CsvSink : public staging::QObjectBasedProcessor {
public:
    ~CsvSink() override;

    QString name() const override;
    void processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref) override;
    staging::UsingSources usingSources() const override;

    // The next item of every source opens a window (after a time jump).
    void beginWindows();

private:
    friend class staging::ProcessorFactory;

    using Item = boost::shared_ptr<const staging::MeasuredQuantitiesItem>;

    // Items of one source that carry the same values (one hash) at evenly spaced times.
    struct HeldRun {
        Item first;
        unsigned long long step = 0;
        std::uint64_t count = 1;
        std::uint64_t written = 0;
        // Whether the first item repeats the item before it, as the later ones repeat the first.
        bool firstRepeats = false;

        [[nodiscard]] bool repeats(std::uint64_t index) const { return index != 0 || firstRepeats; }

        [[nodiscard]] unsigned long long ticksOf(std::uint64_t index) const
        {
            return first->itemTime().toInteger() + index * step;
        }
    };

    CsvSink(std::vector<CsvSource> sources, const std::vector<Quantity>& quantities, const ResultTimes& times,
            GapDisplay gaps, std::ostream& out);

    void hold(std::deque<HeldRun>& runs, Item item, bool repeats);
    // The row of the items at the front of the queues, which it takes off them.
    void writeHeldRow();
    // Whether the item, from `source`, repeats the values of the one before it; remembered for
    // the next with empty gaps.
    bool repeatsLast(std::size_t source, const staging::MeasuredQuantitiesItem& item);
    void writeRow(const staging::MeasuredQuantitiesItem& item, bool gap);
    void appendCells(const staging::MeasuredQuantitiesItem::Values& values, staging::MeasuredQuantity::Type type,
                     bool gap);
    void writeLine();

    std::vector<CsvSource> m_sources;
    // Per source, in the order of m_sources; unused with one source, whose items are written as
    // they come.
    std::vector<std::deque<HeldRun>> m_held;
    std::vector<staging::MeasuredQuantity::Type> m_columns;
    ResultTimes m_times;
    bool m_emptyGaps;
    bool m_writesOpening;
    // Per source: whether its next item opens a window.
    std::vector<bool> m_opening;
    // Per source, with empty gaps: the values of its last item.
    std::vector<staging::MeasuredQuantitiesItem::Values> m_lastValues;
    std::ostream& m_out;
    std::string m_line;
};

} // namespace quorvel::drevane::decimate
