// The reductions are private to the processor; the benchmarks call them directly to measure
// them against plain standard-library code.
#pragma once

#include <drevane/DecimatingProcessor.h>

#include <array>
#include <string_view>

namespace quorvel::staging {

struct DecimationPoliciesBenchAccess {
    using Policy = DecimatingProcessor::DecimationPolicy;
    using Reduction = double (*)(std::vector<double>&);

    struct Entry {
        Policy policy;
        std::string_view name;
        Reduction reduction;
    };

    static constexpr std::array<Entry, 5> policies{{
        {DecimatingProcessor::Average, "Average", &DecimatingProcessor::decimateToAverage},
        {DecimatingProcessor::Min, "Min", &DecimatingProcessor::decimateToMin},
        {DecimatingProcessor::Max, "Max", &DecimatingProcessor::decimateToMax},
        {DecimatingProcessor::Median, "Median", &DecimatingProcessor::decimateToMedian},
        {DecimatingProcessor::Last, "Last", &DecimatingProcessor::decimateToLast},
    }};

    static constexpr Reduction median = &DecimatingProcessor::decimateToMedian;
};

} // namespace quorvel::staging
