// A processor that writes the measured-quantities items of one source as CSV: a header
// "time,<quantity names>", then one row per item with the time as the input wrote it (a number
// in its unit, or an ISO 8601 UTC time) and each value in shortest round-trip form, an empty
// cell where the item has no value. Every row is written whole. Other items (the stop item) are
// passed over.
#pragma once

#include "input/MeasurementRows.h"
#include "text/TimeFormat.h"
#include "text/TimeParsing.h"

#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/ProcessorFactory.h>
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate {

class CsvSink : public staging::QObjectBasedProcessor {
public:
    ~CsvSink() override;

    QString name() const override;
    void processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref) override;
    staging::UsingSources usingSources() const override;

private:
    friend class staging::ProcessorFactory;

    // Writes the header at once.
    CsvSink(boost::shared_ptr<const staging::StagingSource> source, const std::vector<Quantity>& quantities,
            TimeUnit timeUnit, TimeFormat timeFormat, std::ostream& out);

    void writeLine();

    boost::shared_ptr<const staging::StagingSource> m_source;
    std::vector<staging::MeasuredQuantity::Type> m_columns;
    TimeUnit m_timeUnit;
    TimeFormat m_timeFormat;
    std::ostream& m_out;
    std::string m_line;
};

} // namespace quorvel::drevane::decimate
