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

    struct Entry {
        Policy policy;
        std::string_view name;
        Reduction reduction;
    };

    static constexpr std::array<Entry, 5> all{{
        {DecimatingProcessor::Average, "Average", average},
        {DecimatingProcessor::Min, "Min", min},
        {DecimatingProcessor::Max, "Max", max},
        {DecimatingProcessor::Median, "Median", median},
        {DecimatingProcessor::Last, "Last", last},
    }};
};

} // namespace quorvel::staging
