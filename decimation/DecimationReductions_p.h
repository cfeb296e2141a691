// The reductions of the decimating processor by policy: the table the processor picks its
// reduction from, and the one way into the private reductions for the library's own tests and
// benchmarks. Not installed.
#pragma once

#include <drevane/DecimatingProcessor.h>

#include <array>
#include <string_view>

namespace quorvel::staging {

struct DecimationReductions {
    using Policy = DecimatingProcessor::DecimationPolicy;
    using Reduction = DecimatingProcessor::DecimationFunction;

    static constexpr Reduction average = &DecimatingProcessor::decimateToAverage;
    static constexpr Reduction min = &DecimatingProcessor::decimateToMin;
    static constexpr Reduction max = &DecimatingProcessor::decimateToMax;
    static constexpr Reduction median = &DecimatingProcessor::decimateToMedian;
    static constexpr Reduction last = &DecimatingProcessor::decimateToLast;
    static constexpr Reduction count = &DecimatingProcessor::decimateToCount;
    static constexpr Reduction sum = &DecimatingProcessor::decimateToSum;
    static constexpr Reduction first = &DecimatingProcessor::decimateToFirst;
    static constexpr Reduction stdDev = &DecimatingProcessor::decimateToStdDev;

    struct Entry {
        Policy policy;
        std::string_view name;
        Reduction reduction;
    };

    static constexpr std::array<Entry, 9> all{{
        {DecimatingProcessor::Average, "Average", average},
        {DecimatingProcessor::Min, "Min", min},
        {DecimatingProcessor::Max, "Max", max},
        {DecimatingProcessor::Median, "Median", median},
        {DecimatingProcessor::Last, "Last", last},
        {DecimatingProcessor::Count, "Count", count},
        {DecimatingProcessor::Sum, "Sum", sum},
        {DecimatingProcessor::First, "First", first},
        {DecimatingProcessor::StdDev, "StdDev", stdDev},
    }};
};

} // namespace quorvel::staging
