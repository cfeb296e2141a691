// How many threads a run takes, and how many chunks it has in flight. Threads cost memory, so a
// run takes as many as the input's size pays for, up to the number allowed, and segments take
// fewer the more values each of their threads holds for a period; the executor's work
// stealing shares them out between the stages. Each chunk in flight holds its bytes, its rows and
// a little of its segments' text, so the tokens grow with the threads and no further: twice as
// fast for segments, whose threads wait for the chunks that end them.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvel::drevane::decimate {

struct ThreadPlan {
    // Every thread, the one that takes the rows included; 1: it reads them too.
    unsigned threads = 1;
    // The output comes from a pipeline on each thread, each decimating segments of the rows.
    bool segmented = false;
    // The thread that takes the rows decimates segments too while it waits for them: with two
    // threads, one parses and both decimate, where decimating a row outweighs parsing it.
    bool segmentsHere = false;
    // Chunks in flight at once.
    std::size_t tokens = 1;
};

struct PlannedInput {
    // None: not known in advance (a pipe, a compressed stream, chunk sizes given by a test).
    std::optional<std::uint64_t> bytes;
    // The output may come from several pipelines (segments of the csv format).
    bool segmentable = false;
    // Decimators each row goes through: one for each policy.
    std::size_t decimators = 1;
    // Values in each row.
    std::size_t quantities = 1;
    // Rows in a period, as the first rows tell; none: not known.
    std::optional<double> rowsPerPeriod;
    // Bytes in a row, as the first rows tell; none: not known.
    std::optional<double> bytesPerRow;
    // Reading never waits (a file): the thread that takes the rows can take segments too, since
    // it is never needed at once for rows that a stream waits to show.
    bool readsNeverWait = false;
};

// `threads` counts every thread.
[[nodiscard]] ThreadPlan planThreads(unsigned threads, const PlannedInput& input);

// Chunks small enough that a small input's parsers hold little, and large enough that each
// stage's work on one outweighs handing it on: about 1/8192 of the input, from 16 KiB to 48 KiB,
// so that what a long input holds in flight stays near a short one's; 64 KiB for an input of
// unknown size.
[[nodiscard]] std::size_t plannedChunkBytes(std::optional<std::uint64_t> inputBytes);

// A chunk in flight holds its rows once parsed: a time and a value per quantity, 8 bytes each.
// Narrow rows, whose cells outweigh their text, get shorter chunks, so that no chunk holds more
// rows' room than a chunk of the largest size holds of wide rows.
[[nodiscard]] std::size_t chunkBytesForRows(std::size_t chunkBytes, double textBytesPerRow, std::size_t quantities);

} // namespace quorvel::drevane::decimate
