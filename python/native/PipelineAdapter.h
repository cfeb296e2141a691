// The program's pipeline as the Python package drives it: rows from arrays into a
// DecimationPipeline (or the segmented decimation on several threads), its csv text taken back
// as it is written, the cuts where a fresh pipeline may take over, and a whole run of the
// program into memory. Everything the package computes goes through here.
#pragma once

#include "pipeline/DecimationPipeline.h"
#include "pipeline/PauseLimit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::drevane::python {

using decimate::Policy;
using decimate::TimeUnit;

struct Settings {
    unsigned long long period = 0;
    std::vector<Policy> policies;
    std::optional<unsigned long long> timeJump;
    // The unit of the csv's times; nanoseconds give whole numbers for every tick.
    TimeUnit timeUnit = TimeUnit::Nanoseconds;
    decimate::GapDisplay gaps = decimate::GapDisplay::Repeat;
    // The most period boundaries one row may close at once.
    std::uint64_t maxPause = decimate::PauseLimit::defaultMaxBoundaries;
};

// One quantity's values, `stride` values apart.
struct Column {
    const double* values = nullptr;
    std::ptrdiff_t stride = 1;

    [[nodiscard]] double operator[](std::size_t row) const { return values[static_cast<std::ptrdiff_t>(row) * stride]; }
};

// Rows as the caller holds them: ticks, and the values of each quantity.
struct Rows {
    const unsigned long long* ticks = nullptr;
    std::vector<Column> columns;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// One pipeline, driven from the thread that made it, which keeps the csv rows it has written
// until they are taken.
class LivePipeline {
public:
    LivePipeline(const Settings& settings, const std::vector<std::string>& quantityNames);

    // Refuses a row earlier than the one before it (without a time-jump span), or after a pause
    // longer than the limit, before feeding any.
    void feed(const Rows& rows);
    // Forgets what has been written: a fresh pipeline's catching up.
    void dropOutput() { m_text.str({}); }
    // The end of the input, the latest period closed when asked: false when it could not be.
    [[nodiscard]] bool finish(bool closeLatestPeriod);
    void timeJump();
    // The csv rows written since the last take.
    [[nodiscard]] std::string takeText();

private:
    const Settings m_settings;
    std::ostringstream m_text;
    decimate::DecimationPipeline m_pipeline;
    decimate::PauseLimit m_pauses;
    bool m_checksOrder;
    std::vector<double> m_row;
    bool m_fedAny = false;
    unsigned long long m_latest = 0;
};

// The csv rows of every row through the segmented decimation on `threads` threads, while this
// one waits, the latest period closed when asked; false in `closed` when it could not be.
// Without a time-jump span.
[[nodiscard]] std::string decimateInSegments(const Settings& settings, const std::vector<std::string>& quantityNames,
                                             const Rows& rows, unsigned threads, bool closeLatest, bool& closed);

// For each row, how many rows up to it a fresh pipeline must be fed for a cut after it, 0 where
// none can be made.
[[nodiscard]] std::vector<std::size_t> segmentCuts(unsigned long long period, const unsigned long long* ticks,
                                                   std::size_t rows);

// drevane-decimate run with these arguments, its standard output and messages kept.
struct ProgramRun {
    int status = 0;
    std::string output;
    std::string messages;
};
[[nodiscard]] ProgramRun runProgram(const std::vector<std::string>& arguments);

} // namespace quorvel::drevane::python
