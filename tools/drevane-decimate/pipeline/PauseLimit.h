// How many period boundaries each row makes the decimators pass, counted before the row is fed:
// a pause longer than the limit (a clock that stepped, most likely) would have them repeat one
// result for a very long time, so the run stops there instead. The rows go through it in input
// order, as they go to the one pipeline or to its segments.
#pragma once

#include "pipeline/DecimationPipeline.h"
#include "pipeline/TimeOrder.h"

#include <cstdint>
#include <optional>

namespace quorvel::drevane::decimate {

class PauseLimit {
public:
    static constexpr std::uint64_t defaultMaxBoundaries = 10'000'000;

    // The settings' period and time-jump span, which the decimators follow.
    PauseLimit(const PipelineSettings& settings, std::uint64_t maxBoundaries);

    // Throws InputError at the row's line when the row would close more than the limit's
    // boundaries at once; the row is then not taken. `order` holds the rows taken before it on
    // the decimators' clock (the pipeline's own), whose latest time tells a time jump.
    void check(unsigned long long ticks, std::uint64_t line, const TimeOrder& order);

private:
    unsigned long long m_period;
    unsigned long long m_clockShift;
    std::optional<unsigned long long> m_timeJump;
    std::uint64_t m_maxBoundaries;
    // The period of the decimators' window, which opens at the first row and anew after a jump.
    unsigned long long m_periodStart = 0;
};

} // namespace quorvel::drevane::decimate
