#include "app/ThreadPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::drevane::decimate {
namespace {

// A thread for about each this many bytes of input, and at least three.
constexpr double bytesPerThread = 12.0 * 1024 * 1024;
constexpr unsigned fewestThreads = 3;
// Segments need two threads that cut and decimate them besides the one that takes the rows,
// unless that one decimates some of them too.
constexpr unsigned fewestSegmentedThreads = 3;
constexpr unsigned fewestSegmentedThreadsSharing = 2;
// Besides one for each thread that works on them, a couple waiting at the stages in order.
constexpr std::size_t extraTokens = 2;
// A segment spans a chunk or two, and its decimation waits for the chunk it ends in: a thread
// that decimates segments has work only while it has about three chunks in flight. With several
// policies a segment's decimation outlasts the parsing of the chunks after it, so small chunks get
// more. Each chunk in flight holds its bytes and, while a long pause is written before it, its
// segment's text: the chunks of a thread stay within a budget of bytes.
constexpr std::size_t tokensPerSegmentingThread = 3;
constexpr std::size_t mostTokensPerSegmentingThread = 4;
constexpr std::size_t segmentingBytesPerThread = 128 * 1024;

// What a thread that decimates segments holds: its chunks in flight and their rows, its pipeline
// and its text, and a period's items and value lists, which grow with the values of a row. A
// period of unknown length is taken to hold a thousand rows. With several policies the items keep
// their hashes, which the decimators share, until the last decimator has read them: too much to
// bound by threads without losing the speed that keeps the further policies cheap, so those runs
// are not bounded by it.
constexpr double segmentingThreadBytes = 190 * 1024;
constexpr double bytesPerRow = 100;
constexpr double bytesPerValue = 12;
constexpr double assumedRowsPerPeriod = 1000;
// Together they hold about this share of the input, within these bounds: a short input's run
// stays near the program's own memory, and a long one's takes at most a quarter more than a
// short one's (whose larger chunks each thread holds too).
constexpr std::uint64_t inputBytesPerHeldByte = 72;
constexpr std::uint64_t leastHeldBytes = 2 * 1024 * 1024;
constexpr std::uint64_t mostHeldBytes = 3 * 1024 * 1024 + 128 * 1024;

// A row's parsing and decimation, in about the time that parsing one of its bytes takes: a row
// costs about fifty bytes' worth to parse besides its bytes, and each decimator about sixty and
// fifteen more for each value. Their ratio, not their size, decides, and it holds across machines
// better than either.
constexpr double parsingRowCost = 50;
constexpr double decimatingRowCost = 60;
constexpr double decimatingValueCost = 15;

bool decimationOutweighsParsing(const PlannedInput& input)
{
    if (!input.bytesPerRow)
        return false;
    const double parsing = parsingRowCost + *input.bytesPerRow;
    const double decimation = static_cast<double>(input.decimators) *
                              (decimatingRowCost + decimatingValueCost * static_cast<double>(input.quantities));
    return decimation >= parsing;
}

// Counts the thread that takes the rows, which holds a segment's items too while it streams.
unsigned threadsForSegmentsMemory(const PlannedInput& input)
{
    const std::uint64_t held =
        input.bytes ? std::clamp(*input.bytes / inputBytesPerHeldByte, leastHeldBytes, mostHeldBytes) : mostHeldBytes;
    const double rowBytes = bytesPerRow + static_cast<double>(input.quantities) * bytesPerValue;
    const double perThread = segmentingThreadBytes + input.rowsPerPeriod.value_or(assumedRowsPerPeriod) * rowBytes;
    return static_cast<unsigned>(std::min(1 + std::floor(static_cast<double>(held) / perThread),
                                          static_cast<double>(std::numeric_limits<unsigned>::max())));
}

std::size_t tokensPerSegmentingThreadFor(const PlannedInput& input)
{
    if (input.decimators <= 1)
        return tokensPerSegmentingThread;
    return std::clamp(segmentingBytesPerThread / plannedChunkBytes(input.bytes), tokensPerSegmentingThread,
                      mostTokensPerSegmentingThread);
}

} // namespace

ThreadPlan planThreads(unsigned threads, const PlannedInput& input)
{
    unsigned usable = std::max(threads, 1U);
    if (input.bytes)
        usable = std::min(usable, std::max(fewestThreads, static_cast<unsigned>(std::ceil(
                                                              static_cast<double>(*input.bytes) / bytesPerThread))));
    if (input.segmentable && input.decimators <= 1)
        usable = std::min(usable, std::max(fewestSegmentedThreads, threadsForSegmentsMemory(input)));
    ThreadPlan plan;
    plan.threads = usable;
    plan.segmentsHere = input.segmentable && input.readsNeverWait && usable == fewestSegmentedThreadsSharing &&
                        decimationOutweighsParsing(input);
    plan.segmented = plan.segmentsHere || (input.segmentable && usable >= fewestSegmentedThreads);
    plan.tokens = (usable - 1) * (plan.segmented ? tokensPerSegmentingThreadFor(input) : 1) + extraTokens;
    return plan;
}

std::size_t plannedChunkBytes(std::optional<std::uint64_t> inputBytes)
{
    constexpr std::uint64_t smallest = 16 * 1024;
    constexpr std::uint64_t largest = 48 * 1024;
    if (!inputBytes)
        return 64 * 1024;
    return static_cast<std::size_t>(std::clamp(*inputBytes / 8192, smallest, largest));
}

std::size_t chunkBytesForRows(std::size_t chunkBytes, double textBytesPerRow, std::size_t quantities)
{
    constexpr double mostRowBytes = 24 * 1024;
    constexpr std::size_t fewestBytes = 4 * 1024;
    const double cellBytes = 8.0 * static_cast<double>(quantities + 1);
    const double bytesForRows = mostRowBytes * textBytesPerRow / cellBytes;
    if (bytesForRows >= static_cast<double>(chunkBytes))
        return chunkBytes;
    return std::max(static_cast<std::size_t>(bytesForRows), std::min(fewestBytes, chunkBytes));
}

} // namespace quorvel::drevane::decimate
