#include "app/ThreadPlan.h"

#include <algorithm>
#include <cmath>

namespace quorvel::drevane::decimate {
namespace {

// A thread for about each this many bytes of input, and at least enough for segments.
constexpr double bytesPerThread = 12.0 * 1024 * 1024;
constexpr unsigned fewestSegmentedThreads = 3;
// What a row costs, in nanoseconds, as measured: parsing by its bytes, a pipeline by its
// quantities. Only the ratio matters.
constexpr double parsingPerRow = 30;
constexpr double parsingPerByte = 3;
constexpr double pipelinePerRow = 90;
constexpr double pipelinePerQuantity = 15;
// What a pipeline holds: its thread, and each row of its period as an item of values.
constexpr double pipelineBytes = 350.0 * 1024;
constexpr double heldBytesPerRow = 100;
constexpr double heldBytesPerQuantity = 56;
// The pipelines beyond the first may hold this share of the input's size, and at most this much,
// so that memory stays flat however large the input; an input of unknown size is taken to be
// large.
constexpr double extraPipelinesShare = 1.0 / 128;
constexpr double extraPipelinesBytes = 2.0 * 1024 * 1024;
constexpr double unknownInputBytes = 1024.0 * 1024 * 1024;

double rowsPerPeriod(const PlannedInput& input)
{
    const ParallelRows::Sample& sample = input.sample;
    if (sample.rows < 2 || sample.timeSpan == 0)
        return static_cast<double>(std::max<std::size_t>(sample.rows, 1));
    return static_cast<double>(sample.rows - 1) * static_cast<double>(input.period) /
           static_cast<double>(sample.timeSpan);
}

unsigned affordableWorkers(const PlannedInput& input)
{
    const double quantities = static_cast<double>(input.quantities);
    const double pipeline =
        pipelineBytes + rowsPerPeriod(input) * (heldBytesPerRow + heldBytesPerQuantity * quantities);
    const double inputBytes = input.bytes ? static_cast<double>(*input.bytes) : unknownInputBytes;
    return 1 + static_cast<unsigned>(std::min(inputBytes * extraPipelinesShare, extraPipelinesBytes) / pipeline);
}

} // namespace

ThreadPlan planThreads(unsigned threads, const PlannedInput& input)
{
    unsigned usable = std::max(threads, 2U);
    if (input.bytes)
        usable = std::min(
            usable, std::max(fewestSegmentedThreads,
                             static_cast<unsigned>(std::ceil(static_cast<double>(*input.bytes) / bytesPerThread))));
    const unsigned helpers = usable - 1;
    if (!input.segmentable || usable < fewestSegmentedThreads)
        return {helpers, 0};

    const ParallelRows::Sample& sample = input.sample;
    const double bytesPerRow =
        sample.rows == 0 ? 0 : static_cast<double>(sample.bytes) / static_cast<double>(sample.rows);
    const double parsing = parsingPerRow + parsingPerByte * bytesPerRow;
    const double decimating = pipelinePerRow + pipelinePerQuantity * static_cast<double>(input.quantities);
    const auto decimatingShare = std::clamp(
        static_cast<unsigned>(std::lround(static_cast<double>(helpers) * decimating / (parsing + decimating))), 1U,
        helpers - 1);
    return {helpers - decimatingShare, std::min(decimatingShare, affordableWorkers(input))};
}

std::size_t plannedChunkBytes(std::optional<std::uint64_t> inputBytes)
{
    constexpr std::uint64_t smallest = 16 * 1024;
    constexpr std::uint64_t largest = 64 * 1024;
    if (!inputBytes)
        return 64 * 1024;
    return static_cast<std::size_t>(std::clamp(*inputBytes / 8192, smallest, largest));
}

} // namespace quorvel::drevane::decimate
