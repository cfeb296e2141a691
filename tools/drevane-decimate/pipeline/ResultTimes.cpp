#include "pipeline/ResultTimes.h"

#include "text/IsoTime.h"
#include "text/TimeParsing.h"

#include <limits>

namespace quorvel::drevane::decimate {

ResultTimes::ResultTimes(const ResultTimeSettings& settings)
    : m_settings(settings), m_asFed(settings.clockShift == 0 && settings.stamp == ResultStamp::End &&
                                    settings.inputFormat == settings.outputFormat &&
                                    (settings.outputFormat == TimeFormat::Number || settings.utcOffsetMinutes == 0))
{
}

void ResultTimes::append(std::string& line, unsigned long long itemTicks) const
{
    if (m_asFed) {
        if (m_settings.outputFormat == TimeFormat::Iso)
            appendIsoTime(line, itemTicks);
        else
            appendTime(line, itemTicks, m_settings.unit);
        return;
    }
    // The start of the first period, or a boundary moved back by the clock's shift, may lie
    // before the epoch.
    const unsigned long long back =
        m_settings.clockShift + (m_settings.stamp == ResultStamp::Start ? m_settings.period : 0);
    const bool beforeEpoch = itemTicks < back;
    const unsigned long long magnitude = beforeEpoch ? back - itemTicks : itemTicks - back;
    if (m_settings.outputFormat == TimeFormat::Number) {
        if (beforeEpoch)
            line += '-';
        appendTime(line, magnitude, m_settings.unit);
        return;
    }
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (magnitude > largest) { // beyond the year 30000: on the UTC clock
        appendIsoTime(line, magnitude);
        return;
    }
    const auto ticks = static_cast<long long>(magnitude);
    appendIsoTime(line, beforeEpoch ? -ticks : ticks, m_settings.utcOffsetMinutes);
}

} // namespace quorvel::drevane::decimate
