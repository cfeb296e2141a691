/*
 * Gathers values that arrive by period into a limited number of columns, each holding a range per
 * quantity for the band and for every policy. When the time seen outgrows the limit, neighbouring
 * columns merge and each covers twice as many periods, so storage stays bounded however long the
 * input is. Adding a value can therefore renumber the columns, and column indices hold only until
 * the next addition.
 */
#include "plot/PlotData.h"

#include <algorithm>
#include <utility>

namespace quorvel::drevane::decimate::plot {

namespace {

// Slot 0 of a quantity holds its band; policy p has slot 1 + p.
constexpr std::size_t bandSlot = 0;

// Shortens `names` to its first `count` entries and returns those it removed, in their order.
std::vector<std::string> firstNames(std::vector<std::string>& names, std::size_t count)
{
    std::vector<std::string> rest;
    if (names.size() > count) {
        rest.assign(std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(count)),
                    std::make_move_iterator(names.end()));
        names.resize(count);
    }
    return rest;
}

} // namespace

std::size_t plotColumnsFor(int width)
{
    // Two columns per pixel, so that about one per pixel remains right after a merge: width 800
    // allows 1600 columns, and merging leaves roughly 800. The width is raised to 1 before the
    // cast, as a negative one would become huge.
    return 2 * static_cast<std::size_t>(std::max(width, 1));
}

PlotData::PlotData(std::vector<std::string> quantityNames, std::vector<std::string> policyNames,
                   unsigned long long periodTicks, std::size_t maxColumns)
    : m_plottedQuantities(std::move(quantityNames)), m_policies(std::move(policyNames)), m_periodTicks(periodTicks),
      m_maxColumns(std::max<std::size_t>(maxColumns, 2))
{
    // Has to come before the next line, which sizes its flags by the quantities that are left.
    m_leftOutQuantities = firstNames(m_plottedQuantities, maxPanels);
    m_quantityHasValues.assign(m_plottedQuantities.size(), false);
}

void PlotData::addBandValue(std::size_t quantity, unsigned long long boundary, double value)
{
    add(quantity, bandSlot, boundary, value);
}

void PlotData::addPolicyValue(std::size_t quantity, std::size_t policy, unsigned long long boundary, double value)
{
    if (policy < m_policies.size()) {
        add(quantity, bandSlot + 1 + policy, boundary, value);
    }
}

unsigned long long PlotData::columnBegin(std::size_t column) const
{
    // Columns start at multiples of m_periodsPerColumn, so the outer ones can reach beyond the
    // time seen and are clipped. With 10 ticks a period and 4 periods a column, absolute column 1
    // covers 40 to 80 even if the first period seen starts at 50.
    return std::max(timeBegin(), (m_firstColumn + column) * m_periodsPerColumn * m_periodTicks);
}

unsigned long long PlotData::columnEnd(std::size_t column) const
{
    return std::min(timeEnd(), (m_firstColumn + column + 1) * m_periodsPerColumn * m_periodTicks);
}

const ValueRange& PlotData::band(std::size_t quantity, std::size_t column) const
{
    return m_ranges[rangeIndex(quantity, bandSlot, column)];
}

const ValueRange& PlotData::line(std::size_t quantity, std::size_t policy, std::size_t column) const
{
    return m_ranges[rangeIndex(quantity, bandSlot + 1 + policy, column)];
}

bool PlotData::hasValues(std::size_t quantity) const
{
    return m_quantityHasValues[quantity];
}

// Ranges lie column by column, then by quantity, then by slot, so whole columns can be added at
// either end. With 2 quantities and 3 policies, column 1, quantity 1, slot 2 is at (1 * 2 + 1) * 4
// + 2 = 14.
std::size_t PlotData::rangeIndex(std::size_t quantity, std::size_t slot, std::size_t column) const
{
    return (column * m_plottedQuantities.size() + quantity) * (1 + m_policies.size()) + slot;
}

// A boundary before the end of the first period closes no period; it is the processor's start.
void PlotData::add(std::size_t quantity, std::size_t slot, unsigned long long boundary, double value)
{
    // Quantities beyond the plotted ones are dropped here, so callers may pass the index of a
    // left-out quantity.
    if (quantity >= m_plottedQuantities.size() || boundary < m_periodTicks) {
        return;
    }
    // A boundary ends its period: with 10 ticks a period, boundary 30 belongs to period 2, ticks
    // 20 to 30. The column is found before the reference below is taken, because this call can
    // reallocate m_ranges.
    const std::size_t column = columnOfPeriod(boundary / m_periodTicks - 1);
    ValueRange& range = m_ranges[rangeIndex(quantity, slot, column)];
    range.include(value);
    if (!range.empty()) {
        m_quantityHasValues[quantity] = true;
    }
}

// Even a period without values widens the time seen: a gap at either end is still time.
std::size_t PlotData::columnOfPeriod(unsigned long long period)
{
    if (m_columnCount == 0) {
        m_firstPeriod = m_lastPeriod = period;
    }
    m_firstPeriod = std::min(m_firstPeriod, period);
    m_lastPeriod = std::max(m_lastPeriod, period);
    // Merges before extending, so no more than m_maxColumns columns are ever stored. A distant
    // period may take several rounds: with a limit of 4 and periods 0 to 3 held, period 9 needs 2
    // and then 4 periods a column, giving columns 0 to 2.
    for (;;) {
        const unsigned long long first = m_firstPeriod / m_periodsPerColumn;
        const unsigned long long last = m_lastPeriod / m_periodsPerColumn;
        if (last - first < m_maxColumns) {
            extendColumns(first, last);
            break;
        }
        mergeNeighbourColumns();
    }
    return static_cast<std::size_t>(period / m_periodsPerColumn - m_firstColumn);
}

// Columns move only towards the front, so merging in place reads each column before it is overwritten.
void PlotData::mergeNeighbourColumns()
{
    const std::size_t stride = rangesPerColumn();
    const unsigned long long mergedFirst = m_firstColumn / 2;
    const auto mergedOf = [&](std::size_t column) {
        return static_cast<std::size_t>((m_firstColumn + column) / 2 - mergedFirst);
    };
    for (std::size_t column = 0; column < m_columnCount; ++column) {
        const std::size_t merged = mergedOf(column);
        const bool firstOfPair = column == 0 || mergedOf(column - 1) != merged;
        for (std::size_t slot = 0; slot < stride; ++slot) {
            // A copy, since the source and the target can be the same element, as for column 0.
            const ValueRange range = m_ranges[column * stride + slot];
            ValueRange& target = m_ranges[merged * stride + slot];
            // The target still holds an older column's range, so the first of a pair must
            // overwrite it; only the second may be added to it.
            if (firstOfPair) {
                target = range;
            } else {
                target.include(range);
            }
        }
    }
    // Must precede the change of m_firstColumn, which mergedOf reads by reference.
    m_columnCount = mergedOf(m_columnCount - 1) + 1;
    m_ranges.resize(m_columnCount * stride);
    m_firstColumn = mergedFirst;
    m_periodsPerColumn *= 2;
}

void PlotData::extendColumns(unsigned long long firstColumn, unsigned long long lastColumn)
{
    const std::size_t stride = rangesPerColumn();
    if (m_columnCount == 0) {
        m_firstColumn = firstColumn;
    }
    // An earlier period came late: new columns go in front and the existing ones move back by
    // `added` places.
    if (firstColumn < m_firstColumn) {
        const auto added = static_cast<std::size_t>(m_firstColumn - firstColumn);
        m_ranges.insert(m_ranges.begin(), added * stride, ValueRange{});
        m_firstColumn = firstColumn;
    }
    // lastColumn comes from the latest period seen, which never decreases, so the resize does not
    // cut off filled columns.
    m_columnCount = static_cast<std::size_t>(lastColumn - m_firstColumn + 1);
    m_ranges.resize(m_columnCount * stride);
}

} // namespace quorvel::drevane::decimate::plot
