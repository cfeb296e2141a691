/*
 * Sorts each item that carries values by its source, into the band or one policy's line, and adds
 * its values to the plot data under their quantity's position. The constructor builds the index
 * from quantity type to position that processItem() looks up for every value. usingSources() names
 * the same two lists of sources that processItem() searches.
 */
#include "pipeline/PlotSink.h"

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <algorithm>
#include <limits>

namespace quorvel::drevane::decimate {

PlotSink::PlotSink(std::vector<Source> bandSources, std::vector<Source> policySources,
                   const std::vector<Quantity>& quantities, GapDisplay gaps, plot::PlotData& data)
    : m_bandSources(std::move(bandSources)), m_policySources(std::move(policySources)), m_data(data),
      m_emptyGaps(gaps == GapDisplay::Empty)
{
    for (std::size_t index = 0; index < quantities.size(); ++index)
        m_quantityIndex.insert(quantities[index].type, index);
}

PlotSink::~PlotSink() = default;

QString PlotSink::name() const
{
    return QStringLiteral("drevane::PlotSink");
}

staging::UsingSources PlotSink::usingSources() const
{
    staging::UsingSources used;
    for (const auto* sources : {&m_bandSources, &m_policySources}) {
        for (const Source& source : *sources)
            used.emplace_back(source, staging::SourceDescriptor(0, staging::Timespan::fromInteger(0)));
    }
    return used;
}

void PlotSink::processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref)
{
    if (!(ref->itemType() == staging::stagingItemId<staging::MeasuredQuantitiesItem>()))
        return;
    const auto& item = static_cast<const staging::MeasuredQuantitiesItem&>(*ref);
    const auto boundary = static_cast<unsigned long long>(item.itemTime().toInteger());
    const bool band = std::find(m_bandSources.begin(), m_bandSources.end(), ref->source()) != m_bandSources.end();
    // Used only when the item is not the band's, so a source in both lists feeds the band alone.
    const auto policy = static_cast<std::size_t>(
        std::find(m_policySources.begin(), m_policySources.end(), ref->source()) - m_policySources.begin());
    const staging::MeasuredQuantitiesItem::Values& values = item.values();
    bool gap = false;
    if (m_emptyGaps) {
        staging::MeasuredQuantitiesItem::Values& last = m_lastValues[ref->source().get()];
        // Compares storage, not numbers: two periods that happen to reduce to equal values are no
        // gap. Empty hashes can share storage without being repeats, hence the first test.
        gap = !values.isEmpty() && values.isSharedWith(last);
        // The copy keeps the storage alive, so its address cannot come back with new values and
        // pass for a repeat.
        last = values;
    }
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
        // A quantity missing from the index is left out of the plot.
        const auto quantity = m_quantityIndex.constFind(value.key());
        if (quantity == m_quantityIndex.constEnd())
            continue;
        const double shown = gap ? std::numeric_limits<double>::quiet_NaN() : value.value();
        if (band)
            m_data.addBandValue(*quantity, boundary, shown);
        else
            m_data.addPolicyValue(*quantity, policy, boundary, shown);
    }
}

} // namespace quorvel::drevane::decimate
