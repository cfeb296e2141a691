// The rows of several series in one input, told apart by a key cell (a place, a sensor, a
// ticker), decimated apart: one DecimationPipeline per key, as a host runs one set of
// processors per stream. The csv output's first column is the key; each series' rows are
// written as its pipeline makes them, so they interleave in the order they are produced.
// Memory grows with the number of keys, not with the rows.
#pragma once

#include "pipeline/DecimationPipeline.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::drevane::decimate {

class GroupedDecimation {
public:
    // Writes the header at once: `keyName`, then a series' columns. The csv format only.
    GroupedDecimation(const PipelineSettings& settings, std::vector<Quantity> quantities, std::string_view keyName,
                      std::ostream& out);
    ~GroupedDecimation();

    // The series of `key` as the input has it, from 0 in the order the keys first come; the
    // key is written in UTF-8, read as Windows-1252 where it is not.
    [[nodiscard]] std::uint32_t seriesOf(std::string_view key);
    void feed(std::uint32_t series, const MeasurementRow& row);
    // The rows fed to the series, on the decimators' clock.
    [[nodiscard]] const TimeOrder& order(std::uint32_t series) const { return m_series[series]->pipeline->order(); }
    // The end of the input for every series: not closed when one series' latest period could
    // not be; the rows out of order of all series.
    [[nodiscard]] Finished finish(bool closeLatestPeriod);

    // Of all series together, the first line the earliest.
    [[nodiscard]] JumpCount jumpsBack() const { return total(&DecimationPipeline::jumpsBack); }
    [[nodiscard]] JumpCount jumpsForward() const { return total(&DecimationPipeline::jumpsForward); }

private:
    struct Series {
        // The key's field and its delimiter, which begin each of its lines.
        std::string prefix;
        std::ostringstream lines;
        std::unique_ptr<DecimationPipeline> pipeline;
    };

    // Writes out what the series' pipeline has made so far.
    void passOn(Series& series);
    [[nodiscard]] JumpCount total(const JumpCount& (DecimationPipeline::*count)() const) const;

    PipelineSettings m_settings;
    std::vector<Quantity> m_quantities;
    std::ostream& m_out;
    std::unordered_map<std::string, std::uint32_t> m_byKey;
    std::vector<std::unique_ptr<Series>> m_series;
    std::optional<std::uint32_t> m_lastSeries;
    std::string m_lastKey;
    std::string m_line;
};

} // namespace quorvel::drevane::decimate
