// The five reductions of one quantity's values in a period. Each returns a quiet NaN for no
// values; none allocates, and only the median reorders its input.
#include <drevane/DecimatingProcessor.h>

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quorvel::staging {
namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// Ordinary `<`, except that NaN sorts after every number: that keeps the selection's ordering
// strict and weak, so a stray NaN can never send it outside the vector.
bool lessNaNLast(double a, double b)
{
    return a < b || (b != b && a == a);
}

// Whether any value is NaN; two lanes at a time where the processor has them, so that the check
// costs a small fraction of the selection it guards.
bool holdsNaN(const std::vector<double>& values)
{
    std::size_t i = 0;
    bool found = false;
#if defined(__SSE2__) || defined(_M_X64)
    __m128d unordered = _mm_setzero_pd();
    for (; i + 2 <= values.size(); i += 2) {
        const __m128d pair = _mm_loadu_pd(values.data() + i);
        unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(pair, pair));
    }
    found = _mm_movemask_pd(unordered) != 0;
#endif
    for (; i < values.size(); ++i)
        found |= values[i] != values[i];
    return found;
}

} // namespace

double DecimatingProcessor::decimateToAverage(std::vector<double>& values)
{
    if (values.empty())
        return noValue;
    double sum = 0.0;
    for (const double value : values)
        sum += value;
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
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    // The plain comparison is the fast one, and safe as long as every value is a number.
    if (holdsNaN(values))
        std::nth_element(values.begin(), middle, values.end(), lessNaNLast);
    else
        std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0)
        return *middle;
    double lowerMiddle = values.front();
    for (auto it = values.begin(); it != middle; ++it)
        if (*it > lowerMiddle)
            lowerMiddle = *it;
    return (*middle + lowerMiddle) * 0.5;
}

double DecimatingProcessor::decimateToLast(std::vector<double>& values)
{
    return values.empty() ? noValue : values.back();
}

} // namespace quorvel::staging
