/*
 * Writes the items of one or more sources as CSV rows, a time followed by a cell for each quantity
 * and source. With one source processItem writes each row at once. With several, rows wait in
 * m_held, one queue per source, until every source has one, and are matched by their place in the
 * queue and not by their time. Waiting rows that share their values and are evenly spaced are kept
 * as one run, so a source far ahead of the others costs little memory. Each row is built in
 * m_line, which writeLine sends off and empties.
 */
#include "pipeline/CsvSink.h"

#include "pipeline/CsvField.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace quorvel::drevane::decimate {

// Quantities vary slowest: temp and hum from min and max give
// "time,temp.min,temp.max,hum.min,hum.max". writeHeldRow puts out its cells in the same order, so
// the two must change together, and `sources` must be in the sink's order.
std::string csvHeader(const std::vector<Quantity>& quantities, const std::vector<std::string>& sources)
{
    std::string line = "time";
    for (const Quantity& quantity : quantities) {
        for (const std::string& source : sources) {
            line += ',';
            appendCsvField(line, sources.size() == 1 ? quantity.name : quantity.name + '.' + source);
        }
    }
    return line + '\n';
}

CsvSink::CsvSink(std::vector<CsvSource> sources, const std::vector<Quantity>& quantities, const ResultTimes& times,
                 GapDisplay gaps, std::ostream& out)
    : m_sources(std::move(sources)), m_held(m_sources.size()), m_times(times), m_emptyGaps(gaps == GapDisplay::Empty),
      m_writesOpening(times.stamp() == ResultStamp::End), m_opening(m_sources.size(), true),
      m_lastValues(m_sources.size()), m_out(out)
{
    for (const Quantity& quantity : quantities)
        m_columns.push_back(quantity.type);
}

CsvSink::~CsvSink() = default;

QString CsvSink::name() const
{
    return QStringLiteral("drevane::CsvSink");
}

staging::UsingSources CsvSink::usingSources() const
{
    staging::UsingSources used;
    for (const CsvSource& source : m_sources)
        used.emplace_back(source.source, staging::SourceDescriptor(0, staging::Timespan::fromInteger(0)));
    return used;
}

void CsvSink::beginWindows()
{
    // Each source's next item counts as its opening one again. Held rows and the last values stay.
    m_opening.assign(m_sources.size(), true);
}

void CsvSink::processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref)
{
    if (!(ref->itemType() == staging::stagingItemId<staging::MeasuredQuantitiesItem>()))
        return;
    const auto& item = static_cast<const staging::MeasuredQuantitiesItem&>(*ref);
    // The item must come from one of m_sources: the index found here picks its entry in m_opening,
    // m_lastValues and m_held.
    const auto source = static_cast<std::size_t>(
        std::find_if(m_sources.begin(), m_sources.end(),
                     [&](const CsvSource& candidate) { return candidate.source == ref->source(); }) -
        m_sources.begin());
    const bool opening = m_opening[source];
    m_opening[source] = false;
    // Returns before repeatsLast, so a skipped item is not remembered, and the next one is
    // compared with the last that was not skipped.
    if (opening && !m_writesOpening)
        return;
    const bool repeats = repeatsLast(source, item);
    if (m_sources.size() == 1) {
        writeRow(item, repeats);
        return;
    }
    hold(m_held[source], boost::static_pointer_cast<const staging::MeasuredQuantitiesItem>(ref.sharedPointer()),
         repeats);
    // An item that fills the last empty queue completes a row. The loop ends once some source has
    // nothing waiting.
    while (std::none_of(m_held.begin(), m_held.end(), [](const std::deque<HeldRun>& runs) { return runs.empty(); }))
        writeHeldRow();
}

bool CsvSink::repeatsLast(std::size_t source, const staging::MeasuredQuantitiesItem& item)
{
    if (!m_emptyGaps)
        return false;
    const staging::MeasuredQuantitiesItem::Values& values = item.values();
    // A repeat means the very same shared hash, not equal numbers. Empty hashes are ruled out, as
    // they may share storage without being repeats.
    const bool repeats = !values.isEmpty() && values.isSharedWith(m_lastValues[source]);
    // Keeping a copy also keeps the storage alive, so a later hash can't take its place in memory
    // and pass for the same one.
    m_lastValues[source] = values;
    return repeats;
}

void CsvSink::hold(std::deque<HeldRun>& runs, Item item, bool repeats)
{
    if (!runs.empty()) {
        HeldRun& last = runs.back();
        const unsigned long long lastTicks = last.ticksOf(last.count - 1);
        const unsigned long long ticks = item->itemTime().toInteger();
        // The cells depend on the values alone, so sharing the hash is enough to share the run. The
        // step is taken modulo 2^64, which describes times going back (after a jump) as exactly.
        if (item->values().isSharedWith(last.first->values()) && (last.count == 1 || ticks - lastTicks == last.step)) {
            last.step = ticks - lastTicks;
            ++last.count;
            return;
        }
    }
    runs.push_back({std::move(item)});
    // Only the first row needs the flag: each later row joined because it shares the run's values.
    runs.back().firstRepeats = repeats;
}

void CsvSink::writeRow(const staging::MeasuredQuantitiesItem& item, bool gap)
{
    m_times.append(m_line, item.itemTime().toInteger());
    for (const staging::MeasuredQuantity::Type type : m_columns)
        appendCells(item.values(), type, gap);
    writeLine();
}

// Needs a waiting row in every queue. The first source's time stands for the whole row.
void CsvSink::writeHeldRow()
{
    const HeldRun& timed = m_held.front().front();
    m_times.append(m_line, timed.ticksOf(timed.written));
    for (const staging::MeasuredQuantity::Type type : m_columns) {
        // Runs form whether or not gaps are to be shown empty, so m_emptyGaps has to be asked
        // again here.
        for (const std::deque<HeldRun>& runs : m_held)
            appendCells(runs.front().first->values(), type, m_emptyGaps && runs.front().repeats(runs.front().written));
    }
    for (std::deque<HeldRun>& runs : m_held) {
        // Done after all cells are written, since they read the front runs. A run of 3 beside
        // three runs of 1 stays for three rows, while the other queue drops one at each.
        if (++runs.front().written == runs.front().count)
            runs.pop_front();
    }
    writeLine();
}

void CsvSink::appendCells(const staging::MeasuredQuantitiesItem::Values& values, staging::MeasuredQuantity::Type type,
                          bool gap)
{
    // The comma comes even when no value follows, so a gap or an absent quantity leaves an empty
    // cell and the columns stay aligned with the header.
    m_line += ',';
    if (gap)
        return;
    if (const auto value = values.constFind(type); value != values.constEnd())
        fmt::format_to(std::back_inserter(m_line), "{}", *value);
}

void CsvSink::writeLine()
{
    m_line += '\n';
    m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    // The next row appends its time to m_line straight away, so it must be left empty here.
    m_line.clear();
}

} // namespace quorvel::drevane::decimate
