#include "pipeline/ResultTimes.h"

#include "text/CivilTime.h"
#include "text/IsoTime.h"
#include "text/TimeParsing.h"

#include <algorithm>
#include <limits>

namespace quorvel::drevane::decimate {
namespace {

// 400 years, a whole number of days.
constexpr unsigned long long eraTicks = 146'097ULL * ticksPerDay;

// A numeric time beyond the last date's tick once counted from 1601, given 400 years earlier:
// written on the UTC clock with the years put back.
void appendBeyondTheLastDate(std::string& line, unsigned long long eraEarlier)
{
    const std::size_t start = line.size();
    appendIsoTime(line, eraEarlier);
    const std::size_t yearEnd = line.find('-', start);
    const unsigned long long year = std::stoull(line.substr(start, yearEnd - start)) + 400;
    line.replace(start, yearEnd - start, std::to_string(year));
}

} // namespace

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
    // Numbers count from 1970-01-01, dates from 1601-01-01 (CivilTime.h): a time written in the
    // other form moves by the days between.
    const bool numbersAsDates =
        m_settings.inputFormat == TimeFormat::Number && m_settings.outputFormat == TimeFormat::Iso;
    const bool datesAsNumbers =
        m_settings.inputFormat == TimeFormat::Iso && m_settings.outputFormat == TimeFormat::Number;
    // The start of the first period, or a boundary moved back by the clock's shift, may lie
    // before the epoch.
    unsigned long long back = m_settings.clockShift + (m_settings.stamp == ResultStamp::Start ? m_settings.period : 0) +
                              (datesAsNumbers ? unixEpochTicks : 0);
    if (numbersAsDates) {
        if (back < unixEpochTicks &&
            itemTicks > std::numeric_limits<unsigned long long>::max() - (unixEpochTicks - back)) {
            appendBeyondTheLastDate(line, itemTicks - (eraTicks - (unixEpochTicks - back)));
            return;
        }
        itemTicks += unixEpochTicks - std::min(back, unixEpochTicks);
        back -= std::min(back, unixEpochTicks);
    }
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
