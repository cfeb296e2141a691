/*
 * Chooses the ticks of a plot's axis and their labels, for a range of values or of times. A step
 * is judged by its finished labels: decimalAxis goes from fine steps to coarse, writes the labels
 * of each and takes the first whose labels stand clear of each other by the caller's measure of
 * their extent. Value ranges are widened first, so that a single value still gets an axis. Times
 * are shifted before the choice and the ticks moved back after it; without a unit they go to the
 * calendar axis instead. No state is kept between calls.
 */
#include "plot/AxisTicks.h"
#include "plot/AxisTicks_p.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quorvel::drevane::decimate::plot {

namespace detail {

// Needs high above low and the ticks in rising order. Labels are taken as centred on their ticks,
// so neighbours with extents 40 and 60 need 50 plus labelGap between them. Fewer than two ticks
// always fit.
bool labelsFit(const std::vector<AxisTick>& ticks, double low, double high, double length, const LabelExtent& extent)
{
    const double pixelsPerUnit = length / (high - low);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const double distance = (ticks[i].position - ticks[i - 1].position) * pixelsPerUnit;
        if (distance < (extent(ticks[i - 1]) + extent(ticks[i])) / 2 + labelGap) {
            return false;
        }
    }
    return true;
}

} // namespace detail

namespace {

constexpr int stepMantissas[] = {1, 2, 5};

double powerOfTen(int exponent)
{
    return std::pow(10.0, exponent);
}

// i * mantissa * 10^exponent, dividing for negative exponents so that 0.3 comes out as 0.3.
double stepMultiple(long long i, int mantissa, int exponent)
{
    // The product is a whole number, so one rounding is left: 3 / 10 gives the double nearest 0.3,
    // where 3 * 0.1 gives 0.30000000000000004.
    const double units = static_cast<double>(i * mantissa);
    return exponent >= 0 ? units * powerOfTen(exponent) : units / powerOfTen(-exponent);
}

// "2.50e-09" -> "2.5e-9": the exponent says the magnitude, the mantissa needs no padding.
std::string scientificLabel(double value, int fractionDigits)
{
    std::string text = fmt::format("{:.{}e}", value, fractionDigits);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    // Zeros are cut only after a decimal point, where they carry no value.
    if (mantissa.find('.') != std::string::npos) {
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.') {
            mantissa.pop_back();
        }
    }
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    // Takes the sign and the padding together; an exponent of "+00" is left empty and becomes "0"
    // below.
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    return mantissa + (negative ? "e-" : "e") + (exponent.empty() ? "0" : exponent);
}

struct LabelFormat {
    bool scientific = false;
    int digits = 0; // after the decimal point, of the number or of its mantissa
};

// One format serves all ticks of a step, with just the digits that tell neighbours apart. Up to
// 2.5e7 in steps of 5e6, the magnitude 7 less the step's exponent 6 gives one digit; in plain
// notation a step of 0.02 has exponent -2 and gets two.
LabelFormat labelFormat(double maxMagnitude, int stepExponent, bool allowScientific)
{
    if (allowScientific && maxMagnitude > 0 && (maxMagnitude >= 1e6 || maxMagnitude < 1e-3)) {
        const int magnitude = static_cast<int>(std::floor(std::log10(maxMagnitude)));
        return {true, std::max(0, magnitude - stepExponent)};
    }
    return {false, std::max(0, -stepExponent)};
}

std::string valueLabel(double value, const LabelFormat& format)
{
    // Otherwise zero would come out as "0.00" or "0e0" beside the other labels.
    if (value == 0) {
        return "0";
    }
    return format.scientific ? scientificLabel(value, format.digits) : fmt::format("{:.{}f}", value, format.digits);
}

// Beyond these magnitudes steps and their multiples would leave the range of a double.
constexpr double largestMagnitude = 1e300;
constexpr double smallestMagnitude = 1e-290;

// A finite, non-empty range; a single value gets a tenth of its size on either side.
void widenRange(double& low, double& high)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = 1;
        return;
    }
    if (low > high) {
        std::swap(low, high);
    }
    low = std::fmax(low, -largestMagnitude);
    high = std::fmin(high, largestMagnitude);
    const double middle = low / 2 + high / 2;
    // The bound is relative to the middle, so that a span of mere rounding noise counts as a
    // single value too. 50 to 50 becomes 45 to 55; around zero, where a tenth would be nothing, it
    // becomes -1 to 1.
    if (high - low <= std::fabs(middle) * 1e-12) {
        const double half = std::fabs(middle) < smallestMagnitude ? 1 : std::fabs(middle) / 10;
        low = middle - half;
        high = middle + half;
    }
}

// Ticks at the finest 1-2-5 step over [low, high] whose labels fit, at most `mostTicks` of them;
// positions are values * scale.
Axis decimalAxis(double low, double high, double length, const LabelExtent& extent, bool allowScientific, double scale,
                 long long mostTicks)
{
    Axis axis{low * scale, high * scale, {}};
    if (!(high > low)) {
        return axis; // a span too narrow for a double this far from zero
    }
    // For a span of 10 this is 2, so the steps run from 0.001 to 500; the coarsest is wider than
    // the span and leaves one tick at most.
    const int coarsest = static_cast<int>(std::ceil(std::log10(high - low))) + 1;
    for (int exponent = coarsest - 5; exponent <= coarsest; ++exponent) {
        for (const int mantissa : stepMantissas) {
            const double step = stepMultiple(1, mantissa, exponent);
            // Ticks are counted in whole steps from zero, which far from zero a double cannot.
            if (std::fmax(std::fabs(low), std::fabs(high)) / step > 1e15) {
                continue;
            }
            const auto first = static_cast<long long>(std::ceil(low / step));
            const auto last = static_cast<long long>(std::floor(high / step));
            // The count is last - first + 1, so with mostTicks 10 a step giving 0 to 10 is passed
            // over before any label is made.
            if (last - first >= mostTicks) {
                continue;
            }
            const double maxMagnitude = std::max(std::fabs(stepMultiple(first, mantissa, exponent)),
                                                 std::fabs(stepMultiple(last, mantissa, exponent)));
            const LabelFormat format = labelFormat(maxMagnitude, exponent, allowScientific);
            std::vector<AxisTick> ticks;
            for (long long i = first; i <= last; ++i) {
                const double value = stepMultiple(i, mantissa, exponent);
                ticks.push_back({value * scale, valueLabel(value, format), {}});
            }
            // The ticks' positions and the axis's ends are both scaled, so the distances come out
            // in the same measure.
            if (detail::labelsFit(ticks, axis.low, axis.high, length, extent)) {
                axis.ticks = std::move(ticks);
                return axis;
            }
        }
    }
    return axis;
}

double ticksPerUnit(TimeUnit unit)
{
    const TimeUnitDefinition& definition = definitionOf(unit);
    return definition.factor * std::pow(10.0, definition.tickExponent);
}

} // namespace

Axis chooseValueAxis(double low, double high, double length, const LabelExtent& extent)
{
    widenRange(low, high);
    // A margin keeps the extremes off the panel's edges.
    const double margin = (high - low) / 20;
    return decimalAxis(low - margin, high + margin, length, extent, true, 1, maxValueTicks);
}

std::string timeLabelUnit(const TimeLabels& labels)
{
    if (labels.unit) {
        return std::string(definitionOf(*labels.unit).name);
    }
    if (labels.utcOffsetMinutes == 0) {
        return "UTC";
    }
    // The sign is written apart, so the division and remainder must see a positive number: -330
    // gives "UTC-05:30".
    const int minutes = std::abs(labels.utcOffsetMinutes);
    return fmt::format("UTC{}{:02}:{:02}", labels.utcOffsetMinutes < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

Axis chooseTimeAxis(unsigned long long begin, unsigned long long end, const TimeLabels& labels, double length,
                    const LabelExtent& extent)
{
    // An empty span would make the labels' distances divide by zero.
    if (end <= begin) {
        end = begin + 1;
    }
    const auto shifted = [&](unsigned long long ticks) {
        if (labels.shift < 0) {
            const auto back = static_cast<unsigned long long>(-labels.shift);
            // The ticks are unsigned, so a time before the shift stops at 0 instead of wrapping
            // round to a huge one.
            return ticks > back ? ticks - back : 0;
        }
        return ticks + static_cast<unsigned long long>(labels.shift);
    };
    Axis axis;
    if (!labels.unit) {
        axis = detail::chooseCalendarAxis(shifted(begin), shifted(end), length, extent);
    } else {
        const double scale = ticksPerUnit(*labels.unit);
        axis = decimalAxis(static_cast<double>(shifted(begin)) / scale, static_cast<double>(shifted(end)) / scale,
                           length, extent, false, scale, detail::maxTicks);
    }
    // Back onto the data's ticks.
    const auto shift = static_cast<double>(labels.shift);
    // The ends are set from the data itself, not shifted back, since a shifted end may have
    // stopped at 0.
    axis.low = static_cast<double>(begin);
    axis.high = static_cast<double>(end);
    for (AxisTick& tick : axis.ticks) {
        tick.position -= shift;
    }
    return axis;
}

} // namespace quorvel::drevane::decimate::plot
