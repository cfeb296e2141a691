// How the program shares its threads between parsing the input and decimating it. Threads cost
// memory: a parser a few small chunks, a pipeline every row of its current period. So a plan
// takes as many threads as the input's size pays for, up to the number allowed, gives each kind
// of work a share by what a row costs it, and adds pipelines beyond the first only while their
// periods' rows stay a small part of the input's size, and of a few MiB at most.
#pragma once

#include "input/ParallelRows.h"

#include <cstdint>
#include <optional>

namespace quorvel::drevane::decimate {

struct ThreadPlan {
    unsigned parsers = 1;
    // Pipelines on threads of their own; 0: one pipeline in the thread that takes the rows.
    unsigned workers = 0;
};

struct PlannedInput {
    // None: not known in advance (a pipe, a compressed stream is still counted by its file).
    std::optional<std::uint64_t> bytes;
    ParallelRows::Sample sample;
    std::size_t quantities = 0;
    unsigned long long period = 1;
    // The output may come from several pipelines (segments of the csv format).
    bool segmentable = false;
};

// `threads` counts every thread, the one that takes the rows included; at least 2.
[[nodiscard]] ThreadPlan planThreads(unsigned threads, const PlannedInput& input);

// Chunks small enough that a small input's parsers hold little, and large enough that a large
// input's cutting thread seldom has to wake them: about 1/8192 of the input, from 16 KiB to
// 64 KiB; 64 KiB for an input of unknown size.
[[nodiscard]] std::size_t plannedChunkBytes(std::optional<std::uint64_t> inputBytes);

} // namespace quorvel::drevane::decimate
