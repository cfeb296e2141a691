// Shared by the value and the calendar tick choice.
#pragma once

#include "plot/AxisTicks.h"

#include <vector>

namespace quorvel::drevane::decimate::plot::detail {

// Whether the labels of `ticks`, centred on their positions along an axis of `length` pixels
// showing [low, high], leave labelGap pixels between neighbours.
bool labelsFit(const std::vector<AxisTick>& ticks, double low, double high, double length, const LabelExtent& extent);

// Beyond this many ticks a step is too fine for any axis.
inline constexpr long long maxTicks = 200;

// UTC dates and times at calendar steps over [begin, end] (100 ns ticks from 1601-01-01).
Axis chooseCalendarAxis(unsigned long long begin, unsigned long long end, double length, const LabelExtent& extent);

} // namespace quorvel::drevane::decimate::plot::detail
