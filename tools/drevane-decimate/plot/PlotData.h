// What a picture of a decimation shows, in memory bounded by the picture: per quantity and per
// column of periods, the band (the periods' minima and maxima) and the range of each policy's
// values. Items of the decimators may arrive in any interleaving; when the periods seen span
// more columns than the bound, neighbouring columns are merged pairwise, so a spike of one period
// still reaches the edge of its column's band.
#pragma once

#include "plot/ValueRange.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate::plot {

// Columns a picture `width` pixels wide draws well: two per pixel.
std::size_t plotColumnsFor(int width);

class PlotData {
public:
    // Quantities after the first maxPanels are left out of the picture.
    static constexpr std::size_t maxPanels = 12;

    // `periodTicks` > 0 is the decimation period in 100 ns ticks; `maxColumns` >= 2 bounds the
    // number of columns (about twice the plot's width in pixels serves a picture well).
    PlotData(std::vector<std::string> quantityNames, std::vector<std::string> policyNames,
             unsigned long long periodTicks, std::size_t maxColumns);

    // A value of the minimum or the maximum decimator, of the period that ends at `boundary`.
    // NaN (nothing in that period) leaves a gap. Quantities left out are ignored.
    void addBandValue(std::size_t quantity, unsigned long long boundary, double value);
    // A value of the decimator with the listed policy `policy`, of the period ending at `boundary`.
    void addPolicyValue(std::size_t quantity, std::size_t policy, unsigned long long boundary, double value);

    const std::vector<std::string>& plottedQuantities() const { return m_plottedQuantities; }
    const std::vector<std::string>& leftOutQuantities() const { return m_leftOutQuantities; }
    const std::vector<std::string>& policies() const { return m_policies; }
    unsigned long long periodTicks() const { return m_periodTicks; }

    // True until the first period arrives.
    bool empty() const { return m_columnCount == 0; }
    // The time from the start of the first period seen to the end of the last, in ticks.
    unsigned long long timeBegin() const { return m_firstPeriod * m_periodTicks; }
    unsigned long long timeEnd() const { return (m_lastPeriod + 1) * m_periodTicks; }

    std::size_t columnCount() const { return m_columnCount; }
    std::size_t maxColumns() const { return m_maxColumns; }
    unsigned long long periodsPerColumn() const { return m_periodsPerColumn; }
    // Where a column starts and ends in ticks, clipped to the time seen.
    unsigned long long columnBegin(std::size_t column) const;
    unsigned long long columnEnd(std::size_t column) const;

    const ValueRange& band(std::size_t quantity, std::size_t column) const;
    const ValueRange& line(std::size_t quantity, std::size_t policy, std::size_t column) const;
    // Whether the quantity has any value at all.
    bool hasValues(std::size_t quantity) const;

private:
    std::size_t rangesPerColumn() const { return m_plottedQuantities.size() * (1 + m_policies.size()); }
    std::size_t rangeIndex(std::size_t quantity, std::size_t slot, std::size_t column) const;
    void add(std::size_t quantity, std::size_t slot, unsigned long long boundary, double value);
    std::size_t columnOfPeriod(unsigned long long period);
    void mergeNeighbourColumns();
    void extendColumns(unsigned long long firstColumn, unsigned long long lastColumn);

    std::vector<std::string> m_plottedQuantities;
    std::vector<std::string> m_leftOutQuantities;
    std::vector<std::string> m_policies;
    unsigned long long m_periodTicks;
    std::size_t m_maxColumns;

    unsigned long long m_periodsPerColumn = 1;
    // Columns are numbered from time zero; m_ranges holds m_columnCount of them from m_firstColumn.
    unsigned long long m_firstColumn = 0;
    std::size_t m_columnCount = 0;
    unsigned long long m_firstPeriod = 0;
    unsigned long long m_lastPeriod = 0;
    std::vector<ValueRange> m_ranges;
    std::vector<bool> m_quantityHasValues;
};

} // namespace quorvel::drevane::decimate::plot
