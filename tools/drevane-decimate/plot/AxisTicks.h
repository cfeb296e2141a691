// Axis ticks at round steps whose labels do not collide: values at 1-2-5 steps, times in a unit
// of the input or as UTC dates and times at calendar steps. Pure functions; the caller measures
// the labels (in pixels along the axis) through `LabelExtent`.
#pragma once

#include "text/TimeUnits.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate::plot {

struct AxisTick {
    double position = 0; // in the axis' own units: a value, or 100 ns ticks for time
    std::string label;
    std::string secondLine; // below the label (the date of a time of day); often empty
};

struct Axis {
    double low = 0;
    double high = 1;
    std::vector<AxisTick> ticks;
};

// How much room a tick's label takes along the axis, in pixels.
using LabelExtent = std::function<double(const AxisTick&)>;

// Neighbouring labels keep at least this many pixels between them.
inline constexpr double labelGap = 6;

// A value axis shows at most this many ticks: more read as a ruler rather than as values.
inline constexpr long long maxValueTicks = 8;

// An axis over [low, high] (a single value gets a range around it), with at most maxValueTicks
// 1-2-5 ticks whose labels fit in `length` pixels. Very large and very small magnitudes are
// labelled as 2.5e-9; the axis ends at +-1e300 at the most.
Axis chooseValueAxis(double low, double high, double length, const LabelExtent& extent);

// How a time axis is labelled: in the input's unit, or as dates and times when none.
struct TimeLabels {
    std::optional<TimeUnit> unit;
    // Added to the data's ticks for the times the labels show: it takes out what a pipeline added
    // to align its periods on a clock, and moves dates onto that clock and the calendar's origin
    // (numbers read as Unix time count from 1970).
    long long shift = 0;
    // The clock of the dates, east of UTC.
    int utcOffsetMinutes = 0;
};

// The unit a time axis is labelled in ("ms", "s"; "UTC" or "UTC+05:30" for dates).
std::string timeLabelUnit(const TimeLabels& labels);

// Ticks over [begin, end] in the data's 100 ns ticks, labelled as the times labels.shift makes of
// them; dates count from 1601-01-01 00:00 UTC. Times the shift would take below zero are
// labelled as zero.
Axis chooseTimeAxis(unsigned long long begin, unsigned long long end, const TimeLabels& labels, double length,
                    const LabelExtent& extent);

} // namespace quorvel::drevane::decimate::plot
