#include "pipeline/CsvSink.h"

#include "pipeline/CsvField.h"
#include "text/IsoTime.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace quorvel::drevane::decimate {

CsvSink::CsvSink(std::vector<CsvSource> sources, const std::vector<Quantity>& quantities, TimeUnit timeUnit,
                 TimeFormat timeFormat, std::ostream& out)
    : m_sources(std::move(sources)), m_held(m_sources.size()), m_timeUnit(timeUnit), m_timeFormat(timeFormat),
      m_out(out)
{
    for (const Quantity& quantity : quantities)
        m_columns.push_back(quantity.type);
    writeHeader(quantities);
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

void CsvSink::writeHeader(const std::vector<Quantity>& quantities)
{
    m_line = "time";
    for (const Quantity& quantity : quantities) {
        for (const CsvSource& source : m_sources) {
            m_line += ',';
            appendCsvField(m_line, m_sources.size() == 1 ? quantity.name : quantity.name + '.' + source.name);
        }
    }
    writeLine();
}

void CsvSink::processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref)
{
    if (!(ref->itemType() == staging::stagingItemId<staging::MeasuredQuantitiesItem>()))
        return;
    const auto& item = static_cast<const staging::MeasuredQuantitiesItem&>(*ref);
    if (m_sources.size() == 1) {
        appendRowTime(item.itemTime().toInteger());
        for (const staging::MeasuredQuantity::Type type : m_columns)
            appendCells(item.values(), type);
        writeLine();
        return;
    }
    const auto source = std::find_if(m_sources.begin(), m_sources.end(),
                                     [&](const CsvSource& candidate) { return candidate.source == ref->source(); });
    hold(m_held[static_cast<std::size_t>(source - m_sources.begin())],
         boost::static_pointer_cast<const staging::MeasuredQuantitiesItem>(ref.sharedPointer()));
    while (std::none_of(m_held.begin(), m_held.end(), [](const std::deque<HeldRun>& runs) { return runs.empty(); }))
        writeHeldRow();
}

void CsvSink::hold(std::deque<HeldRun>& runs, Item item)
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
}

void CsvSink::appendRowTime(unsigned long long ticks)
{
    if (m_timeFormat == TimeFormat::Iso)
        appendIsoTime(m_line, ticks);
    else
        appendTime(m_line, ticks, m_timeUnit);
}

void CsvSink::writeHeldRow()
{
    const HeldRun& timed = m_held.front().front();
    appendRowTime(timed.ticksOf(timed.written));
    for (const staging::MeasuredQuantity::Type type : m_columns) {
        for (const std::deque<HeldRun>& runs : m_held)
            appendCells(runs.front().first->values(), type);
    }
    for (std::deque<HeldRun>& runs : m_held) {
        if (++runs.front().written == runs.front().count)
            runs.pop_front();
    }
    writeLine();
}

void CsvSink::appendCells(const staging::MeasuredQuantitiesItem::Values& values, staging::MeasuredQuantity::Type type)
{
    m_line += ',';
    if (const auto value = values.constFind(type); value != values.constEnd())
        fmt::format_to(std::back_inserter(m_line), "{}", *value);
}

void CsvSink::writeLine()
{
    m_line += '\n';
    m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    m_line.clear();
}

} // namespace quorvel::drevane::decimate
