#include "pipeline/PauseLimit.h"

#include "csv/InputError.h"

#include <fmt/format.h>

#include <limits>

namespace quorvel::drevane::decimate {

PauseLimit::PauseLimit(const PipelineSettings& settings, std::uint64_t maxBoundaries)
    : m_period(static_cast<unsigned long long>(settings.period.toInteger())), m_clockShift(clockShift(settings)),
      m_maxBoundaries(maxBoundaries)
{
    if (settings.timeJump)
        m_timeJump = static_cast<unsigned long long>(settings.timeJump->toInteger());
}

// The decimators' own rule: a row after the end of the current period closes it, and one
// boundary follows another until the row's period is reached; a period that reaches past the
// last timestamp never ends.
void PauseLimit::check(unsigned long long ticks, std::uint64_t line, const TimeOrder& order)
{
    // The decimators see the times on the pipeline's clock; one beyond it the pipeline refuses.
    if (ticks > std::numeric_limits<unsigned long long>::max() - m_clockShift)
        return;
    ticks += m_clockShift;
    // With a time-jump span the latest time is the last row's, since a step back begins anew.
    const bool jump = order.any() && m_timeJump && (ticks < order.latest() || ticks - order.latest() > *m_timeJump);
    if (!order.any() || jump) {
        m_periodStart = ticks - ticks % m_period;
        return;
    }
    if (ticks <= m_periodStart || ticks - m_periodStart <= m_period ||
        m_periodStart > std::numeric_limits<unsigned long long>::max() - m_period)
        return;
    const unsigned long long boundaries = (ticks - m_periodStart - 1) / m_period;
    if (boundaries > m_maxBoundaries)
        throw InputError({line, 0}, fmt::format("the pause before this row passes {} period boundaries, more than "
                                                "--max-pause allows ({}); --time-jump SPAN treats such a step as a "
                                                "jump, after which a new period begins",
                                                boundaries, m_maxBoundaries));
    m_periodStart += boundaries * m_period;
}

} // namespace quorvel::drevane::decimate
