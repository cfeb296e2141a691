// How the csv writes the time of a result, which the decimators stamp at its period's end on
// the clock the rows were fed on: at the end or at the start of the period, as a number in the
// input's unit or as an ISO 8601 time on the output's clock (a numeric time read as counted from
// the epoch), with the clock's shift taken back out.
#pragma once

#include "text/TimeFormat.h"
#include "text/TimeUnits.h"

#include <string>

namespace quorvel::drevane::decimate {

// Whether the boundaries a pause passes repeat the result before them, as the decimators hand
// them on, or show as gaps.
enum class GapDisplay { Repeat, Empty };
enum class ResultStamp { End, Start };

struct ResultTimeSettings {
    // How the input wrote its times, and how the output writes them.
    TimeFormat inputFormat = TimeFormat::Number;
    TimeFormat outputFormat = TimeFormat::Number;
    TimeUnit unit = TimeUnit::Seconds;
    // East of UTC, for ISO times.
    int utcOffsetMinutes = 0;
    // What the pipeline added to every row's time, and the period.
    unsigned long long clockShift = 0;
    unsigned long long period = 1;
    ResultStamp stamp = ResultStamp::End;
};

class ResultTimes {
public:
    explicit ResultTimes(const ResultTimeSettings& settings);

    void append(std::string& line, unsigned long long itemTicks) const;
    [[nodiscard]] ResultStamp stamp() const { return m_settings.stamp; }

private:
    ResultTimeSettings m_settings;
    // Written as the ticks are, the common case.
    bool m_asFed;
};

} // namespace quorvel::drevane::decimate
