/*
 * Splits rows by key into separate pipelines and merges their csv output into one stream. The
 * caller turns a key into a series number with seriesOf and feeds rows under that number. Each
 * pipeline writes into its series' own string stream, which is emptied after every feed and at the
 * end, each line going out behind the key's field.
 */
#include "pipeline/GroupedDecimation.h"

#include "pipeline/CsvField.h"
#include "text/TextEncoding.h"

namespace quorvel::drevane::decimate {

GroupedDecimation::GroupedDecimation(const PipelineSettings& settings, std::vector<Quantity> quantities,
                                     std::string_view keyName, std::ostream& out)
    : m_settings(settings), m_quantities(std::move(quantities)), m_out(out)
{
    // A series' header, which a name may break over lines; its rows never.
    m_line.clear();
    appendCsvField(m_line, keyName);
    m_out << m_line << ',' << csvHeader(m_settings, m_quantities);
}

GroupedDecimation::~GroupedDecimation() = default;

std::uint32_t GroupedDecimation::seriesOf(std::string_view key)
{
    // Most rows have the key of the row before them.
    if (m_lastSeries && key == m_lastKey)
        return *m_lastSeries;
    // Stored before the lookup because the map is searched by std::string, and this one's buffer
    // is reused from key to key.
    m_lastKey = key;
    if (const auto known = m_byKey.find(m_lastKey); known != m_byKey.end())
        return *(m_lastSeries = known->second);
    auto series = std::make_unique<Series>();
    // Only the written field is converted; the map keeps the key's bytes as the input has them.
    appendCsvField(series->prefix, asUtf8(key));
    series->prefix += ',';
    // The pipeline's csv sink keeps a reference to this stream, so the Series is held by pointer
    // and stays in place as m_series grows.
    series->pipeline = std::make_unique<DecimationPipeline>(m_settings, m_quantities, series->lines);
    m_lastSeries = static_cast<std::uint32_t>(m_series.size());
    m_series.push_back(std::move(series));
    m_byKey.emplace(m_lastKey, *m_lastSeries);
    return *m_lastSeries;
}

void GroupedDecimation::feed(std::uint32_t series, const MeasurementRow& row)
{
    Series& fed = *m_series[series];
    fed.pipeline->feed(row);
    passOn(fed);
}

void GroupedDecimation::passOn(Series& series)
{
    if (series.lines.tellp() == 0)
        return;
    const std::string lines = series.lines.str();
    series.lines.str({});
    // Relies on the text ending with a line end. For two rows "a" and "b", the first pass writes
    // the bytes from 0 to 2, the second those from 2 to 4.
    for (std::size_t begin = 0; begin < lines.size();) {
        const std::size_t end = lines.find('\n', begin) + 1;
        m_out << series.prefix;
        m_out.write(lines.data() + begin, static_cast<std::streamsize>(end - begin));
        begin = end;
    }
}

Finished GroupedDecimation::finish(bool closeLatestPeriod)
{
    Finished finished;
    if (closeLatestPeriod) {
        for (const auto& series : m_series) {
            // The call stands before the &&, so one series that cannot be closed does not keep the
            // later ones from closing.
            finished.closed = series->pipeline->closeLatestPeriod() && finished.closed;
            passOn(*series);
        }
    }
    for (const auto& series : m_series) {
        series->pipeline->flush();
        passOn(*series);
    }
    finished.rowsOutOfOrder = total(&DecimationPipeline::rowsOutOfOrder);
    return finished;
}

JumpCount GroupedDecimation::total(const JumpCount& (DecimationPipeline::*count)() const) const
{
    JumpCount total;
    for (const auto& series : m_series) {
        const JumpCount& of = (*series->pipeline.*count)();
        if (of.count != 0 && (total.count == 0 || of.firstLine < total.firstLine))
            total.firstLine = of.firstLine;
        total.count += of.count;
    }
    return total;
}

} // namespace quorvel::drevane::decimate
