#include "pipeline/SegmentCuts.h"

#include <limits>

namespace quorvel::drevane::decimate {

std::size_t SegmentCuts::take(unsigned long long ticks, std::uint64_t line)
{
    const bool first = !m_order.any();
    if (first || ticks < m_periodStart || ticks - m_periodStart >= m_period) {
        m_periodStart = ticks - ticks % m_period;
        // A period that reaches past the last timestamp never ends, so nothing is cut there.
        m_startsClean = !first && m_order.latest() < m_periodStart &&
                        m_periodStart <= std::numeric_limits<unsigned long long>::max() - m_period;
        m_pastStart = false;
        m_rowsInPeriod = 0;
    }
    ++m_rowsInPeriod;
    m_pastStart = m_pastStart || ticks > m_periodStart;
    m_order.take(ticks, line);
    return m_startsClean && m_pastStart ? m_rowsInPeriod : 0;
}

} // namespace quorvel::drevane::decimate
