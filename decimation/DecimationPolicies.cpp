// The five reductions of one quantity's values in a period. Each returns a quiet NaN for no
// values; none allocates, and only the median reorders its input.
#include <drevane/DecimatingProcessor.h>

#include <algorithm>
#include <limits>

namespace quorvel::staging {
namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// Ordinary `<`, except that NaN sorts after every number: that keeps the selection's ordering
// strict and weak, so a stray NaN can never send it outside the vector.
bool lessNaNLast(double a, double b)
{
    return a < b || (b != b && a == a);
}

// No early exit, so that the scan runs as a vector loop and costs a fraction of the selection.
bool holdsNaN(const std::vector<double>& values)
{
    bool found = false;
    for (const double value : values)
        found |= value != value;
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
