// The decimation policies by name, and a comma-separated list of them ("min,max,average"): one
// decimator per policy, in the order given.
#pragma once

#include <drevane/DecimatingProcessor.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate {

using Policy = staging::DecimatingProcessor::DecimationPolicy;

// "average, min, max, median, last, count, sum, first, stddev"
extern const char policyNames[];

[[nodiscard]] std::string_view nameOf(Policy policy);

// Refuses an empty list, an empty element, an unknown name and a name given twice; `refusal`
// then holds the message, which names the element.
[[nodiscard]] std::vector<Policy> parsePolicyList(std::string_view text, std::string& refusal);

} // namespace quorvel::drevane::decimate
