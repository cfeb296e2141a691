/*
 * A single table ties names to policies and is searched both ways, by policy in nameOf() and by
 * exact name in parsePolicyList(). The parser goes from comma to comma and stops at the first
 * refusal, which empties the result.
 */
#include "pipeline/PolicyList.h"

#include <algorithm>
#include <iterator>

namespace quorvel::drevane::decimate {
namespace {

struct NamedPolicy {
    std::string_view name;
    Policy policy;
};

constexpr NamedPolicy namedPolicies[] = {
    {"average", Policy::Average}, {"min", Policy::Min},     {"max", Policy::Max},
    {"median", Policy::Median},   {"last", Policy::Last},   {"count", Policy::Count},
    {"sum", Policy::Sum},         {"first", Policy::First}, {"stddev", Policy::StdDev},
};

} // namespace

// Repeats the table's names for the refusal message, so a policy added there must be added here
// too.
const char policyNames[] = "average, min, max, median, last, count, sum, first, stddev";

std::string_view nameOf(Policy policy)
{
    const auto named = std::find_if(std::begin(namedPolicies), std::end(namedPolicies),
                                    [policy](const NamedPolicy& entry) { return entry.policy == policy; });
    return named == std::end(namedPolicies) ? std::string_view("unknown") : named->name;
}

std::vector<Policy> parsePolicyList(std::string_view text, std::string& refusal)
{
    std::vector<Policy> policies;
    std::size_t start = 0;
    // The caller must pass `refusal` empty: with text already in it, nothing is parsed and the
    // list comes back empty.
    while (refusal.empty()) {
        // Without a further comma the element ends with the text. Spaces are kept, so "min, max"
        // is refused for " max".
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view name = text.substr(start, comma - start);
        const auto named = std::find_if(std::begin(namedPolicies), std::end(namedPolicies),
                                        [name](const NamedPolicy& entry) { return entry.name == name; });
        if (name.empty())
            refusal = text.empty() ? "no policy given" : "an empty policy in \"" + std::string(text) + "\"";
        else if (named == std::end(namedPolicies))
            refusal = "\"" + std::string(name) + "\" is not one of " + policyNames;
        else if (std::find(policies.begin(), policies.end(), named->policy) != policies.end())
            refusal = "\"" + std::string(name) + "\" is named twice";
        else
            policies.push_back(named->policy);
        if (comma == text.size())
            break;
        // For "min," this is 4, the text's size, where substr() still gives an empty name, and the
        // trailing comma is refused.
        start = comma + 1;
    }
    return refusal.empty() ? policies : std::vector<Policy>();
}

} // namespace quorvel::drevane::decimate
