#include "pipeline/CsvSink.h"

#include "text/IsoTime.h"

#include <fmt/format.h>

#include <iterator>

namespace quorvel::drevane::decimate {
namespace {

void appendField(std::string& line, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

} // namespace

CsvSink::CsvSink(boost::shared_ptr<const staging::StagingSource> source, const std::vector<Quantity>& quantities,
                 TimeUnit timeUnit, TimeFormat timeFormat, std::ostream& out)
    : m_source(std::move(source)), m_timeUnit(timeUnit), m_timeFormat(timeFormat), m_out(out)
{
    m_line = "time";
    for (const Quantity& quantity : quantities) {
        m_columns.push_back(quantity.type);
        m_line += ',';
        appendField(m_line, quantity.name);
    }
    writeLine();
}

CsvSink::~CsvSink() = default;

QString CsvSink::name() const
{
    return QStringLiteral("drevane::CsvSink");
}

staging::UsingSources CsvSink::usingSources() const
{
    return {{m_source, staging::SourceDescriptor(0, staging::Timespan::fromInteger(0))}};
}

void CsvSink::processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref)
{
    if (!(ref->itemType() == staging::stagingItemId<staging::MeasuredQuantitiesItem>()))
        return;
    const auto& values = static_cast<const staging::MeasuredQuantitiesItem&>(*ref).values();
    if (m_timeFormat == TimeFormat::Iso)
        appendIsoTime(m_line, ref->itemTime().toInteger());
    else
        appendTime(m_line, ref->itemTime().toInteger(), m_timeUnit);
    for (const staging::MeasuredQuantity::Type type : m_columns) {
        m_line += ',';
        if (const auto value = values.constFind(type); value != values.constEnd())
            fmt::format_to(std::back_inserter(m_line), "{}", *value);
    }
    writeLine();
}

void CsvSink::writeLine()
{
    m_line += '\n';
    m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    m_line.clear();
}

} // namespace quorvel::drevane::decimate
