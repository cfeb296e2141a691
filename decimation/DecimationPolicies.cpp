// The reductions of one quantity's values in a period. Each returns a quiet NaN for no values
// (the standard deviation also for one); none allocates, and only the median reorders its input.
#include <drevane/DecimatingProcessor.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quorvel::staging {
namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// Ordinary `<`, except that NaN sorts after every number: an ordering that stays strict and weak
// with NaN, as the standard selection taking over from a bad run of pivots needs.
bool lessNaNLast(double a, double b)
{
    return a < b || (b != b && a == a);
}

// Whether any value in [first, last) is NaN; two lanes at a time where the processor has them.
bool holdsNaN(const double* first, const double* last)
{
    bool found = false;
#if defined(__SSE2__) || defined(_M_X64)
    __m128d unordered = _mm_setzero_pd();
    for (; last - first >= 2; first += 2) {
        const __m128d pair = _mm_loadu_pd(first);
        unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(pair, pair));
    }
    found = _mm_movemask_pd(unordered) != 0;
#endif
    for (; first != last; ++first)
        found |= *first != *first;
    return found;
}

// Moves the values for which `goesLeft` holds to the front and returns where the others begin.
// Every value is swapped with the first of the others and only whether that boundary moves on
// depends on the comparison, so values in random order cost no mispredicted branches.
template <typename GoesLeft> double* partitionBy(double* first, double* last, GoesLeft goesLeft)
{
    double* boundary = first;
    for (double* it = first; it != last; ++it) {
        const double value = *it;
        const bool left = goesLeft(value);
        *it = *boundary;
        *boundary = value;
        boundary += left;
    }
    return boundary;
}

template <typename Less> void sortThree(double& a, double& b, double& c, Less less)
{
    if (less(b, a))
        std::swap(a, b);
    if (less(c, b))
        std::swap(b, c);
    if (less(b, a))
        std::swap(a, b);
}

// Leaves the median of three (of three medians of three on longer ranges) in the middle.
template <typename Less> double* choosePivot(double* first, double* last, Less less)
{
    const std::ptrdiff_t count = last - first;
    double* const middle = first + count / 2;
    if (count > 128) {
        const std::ptrdiff_t step = count / 8;
        sortThree(first[0], first[step], first[2 * step], less);
        sortThree(middle[-step], middle[0], middle[step], less);
        sortThree(last[-1 - 2 * step], last[-1 - step], last[-1], less);
        sortThree(first[step], middle[0], last[-1 - step], less);
    } else {
        sortThree(first[0], middle[0], last[-1], less);
    }
    return middle;
}

// The loop only ever compares a value with its neighbour inside the range, so an inconsistent
// comparison cannot take it outside.
template <typename Less> void insertionSort(double* first, double* last, Less less)
{
    for (double* it = first; it != last; ++it) {
        const double value = *it;
        double* hole = it;
        for (; hole != first && less(value, hole[-1]); --hole)
            *hole = hole[-1];
        *hole = value;
    }
}

// Puts into *nth the value that an ascending sort would put there, with nothing greater before
// it and nothing less after it: quickselect over a branch-free partition. Every loop is bounded
// by the range, whatever the comparison answers.
template <typename Less> void selectNth(double* const begin, double* const nth, double* const end, Less less)
{
    constexpr std::ptrdiff_t sortedDirectly = 8;
    // Random values take about log2(n) rounds; an order that defeats the pivot choice goes to the
    // standard selection rather than towards quadratic time.
    int roundsLeft = 8;
    for (std::ptrdiff_t size = end - begin; size > 1; size /= 2)
        roundsLeft += 2;

    double* first = begin;
    double* last = end;
    while (last - first > sortedDirectly) {
        if (--roundsLeft < 0) {
            // The standard selection needs a strict weak ordering, which `<` is only without NaN.
            if (holdsNaN(first, last))
                std::nth_element(first, nth, last, lessNaNLast);
            else
                std::nth_element(first, nth, last, less);
            return;
        }
        std::swap(*choosePivot(first, last, less), last[-1]);
        const double pivot = last[-1];
        // After the first round first[-1] is an earlier pivot, no greater than any value in the
        // range. A pivot equal to it means a run of equal values: gathering them all on the left
        // settles a position among them at once, where taking them off one per round could not.
        const bool pivotIsLowest = first != begin && !less(first[-1], pivot);
        double* const split = pivotIsLowest ? partitionBy(first, last - 1, [&](double v) { return !less(pivot, v); })
                                            : partitionBy(first, last - 1, [&](double v) { return less(v, pivot); });
        std::swap(*split, last[-1]);
        if (nth == split || (pivotIsLowest && nth < split))
            return;
        if (nth < split)
            last = split;
        else
            first = split + 1;
    }
    insertionSort(first, last, less);
}

double sumInOrder(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const double value : values)
        sum += value;
    return sum;
}

// The mean of finite values whose sum overflows: each value is scaled down by a power of two no
// smaller than their count, which is exact for all but values too small to matter beside the
// others, so the scaled sum cannot overflow. Rounding may still take the mean a little outside
// the values, which the clamp undoes.
double scaledAverage(const std::vector<double>& values, double lowest, double highest)
{
    const auto count = static_cast<double>(values.size());
    const int exponent = std::ilogb(count) + 1;
    double sum = 0.0;
    for (const double value : values)
        sum += std::ldexp(value, -exponent);
    return std::clamp(std::ldexp(sum / count, exponent), lowest, highest);
}

// The sum of squared deviations of finite values that overflows, computed on the values scaled
// below 1 in magnitude; returned as the standard deviation itself.
double scaledStdDev(const std::vector<double>& values, double mean, double largestMagnitude)
{
    const int exponent = std::ilogb(largestMagnitude) + 1;
    const double scaledMean = std::ldexp(mean, -exponent);
    double squares = 0.0;
    for (const double value : values) {
        const double deviation = std::ldexp(value, -exponent) - scaledMean;
        squares += deviation * deviation;
    }
    return std::ldexp(std::sqrt(squares / static_cast<double>(values.size() - 1)), exponent);
}

struct FiniteRange {
    bool finite = true;
    double lowest = 0.0;
    double highest = 0.0;
};

FiniteRange finiteRangeOf(const std::vector<double>& values)
{
    FiniteRange range{true, values.front(), values.front()};
    for (const double value : values) {
        range.finite &= std::isfinite(value);
        range.lowest = std::min(range.lowest, value);
        range.highest = std::max(range.highest, value);
    }
    return range;
}

} // namespace

double DecimatingProcessor::decimateToAverage(std::vector<double>& values)
{
    if (values.empty())
        return noValue;
    const double sum = sumInOrder(values);
    if (std::isinf(sum)) {
        // An infinite sum of finite values is an overflow, not the mean.
        if (const FiniteRange range = finiteRangeOf(values); range.finite)
            return scaledAverage(values, range.lowest, range.highest);
    }
    return sum / static_cast<double>(values.size());
}

double DecimatingProcessor::decimateToMin(std::vector<double>& values)
{
    if (values.empty())
        return noValue;
    double minimum = values.front();
    for (const double value : values)
        if (value < minimum)
            minimum = value;
    return minimum;
}

double DecimatingProcessor::decimateToMax(std::vector<double>& values)
{
    if (values.empty())
        return noValue;
    double maximum = values.front();
    for (const double value : values)
        if (value > maximum)
            maximum = value;
    return maximum;
}

double DecimatingProcessor::decimateToMedian(std::vector<double>& values)
{
    if (values.empty())
        return noValue;
    double* const first = values.data();
    double* const middle = first + values.size() / 2;
    double* const last = first + values.size();
    // The plain comparison, exact as long as every value is a number; with a NaN the selection
    // still stays inside the values, and only reorders them.
    selectNth(first, middle, last, std::less<double>());
    if (values.size() % 2 != 0)
        return *middle;
    double lowerMiddle = *first;
    for (const double* it = first; it != middle; ++it)
        if (*it > lowerMiddle)
            lowerMiddle = *it;
    const double mean = (*middle + lowerMiddle) * 0.5;
    // Two finite middle values whose sum overflows have one sign, so their difference does not.
    if (std::isinf(mean) && std::isfinite(*middle) && std::isfinite(lowerMiddle))
        return lowerMiddle + (*middle - lowerMiddle) * 0.5;
    return mean;
}

double DecimatingProcessor::decimateToLast(std::vector<double>& values)
{
    return values.empty() ? noValue : values.back();
}

double DecimatingProcessor::decimateToCount(std::vector<double>& values)
{
    return values.empty() ? noValue : static_cast<double>(values.size());
}

double DecimatingProcessor::decimateToSum(std::vector<double>& values)
{
    return values.empty() ? noValue : sumInOrder(values);
}

double DecimatingProcessor::decimateToFirst(std::vector<double>& values)
{
    return values.empty() ? noValue : values.front();
}

// The sample standard deviation (n - 1) in two passes: the mean as the average gives it, then the
// squared deviations from it in order. An infinite value makes it NaN, as no deviation is defined.
double DecimatingProcessor::decimateToStdDev(std::vector<double>& values)
{
    if (values.size() < 2)
        return noValue;
    const double mean = decimateToAverage(values);
    double squares = 0.0;
    for (const double value : values) {
        const double deviation = value - mean;
        squares += deviation * deviation;
    }
    if (std::isinf(squares) && std::isfinite(mean)) {
        if (const FiniteRange range = finiteRangeOf(values); range.finite)
            return scaledStdDev(values, mean, std::max(-range.lowest, range.highest));
    }
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

} // namespace quorvel::staging
