// A processor that draws nothing itself but feeds a PlotData as the decimators' items arrive: the
// items of a minimum and a maximum decimator widen each period's band, those of the policy
// decimators give their lines. Every item's time is the end of the period it reduces; an item
// without values (a window's first) adds nothing, so it never shows as an empty period. Other
// items (the stop item) are passed over. With empty gaps, an item that repeats the values of the
// item before it from the same source adds NaN, a gap.
#pragma once

#include "input/MeasurementRows.h"
#include "pipeline/ResultTimes.h"
#include "plot/PlotData.h"

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <quorvel/staging/ProcessorFactory.h>
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <QHash>

#include <vector>

namespace quorvel::drevane::decimate {

class PlotSink : public staging::QObjectBasedProcessor {
public:
    using Source = boost::shared_ptr<const staging::StagingSource>;

    ~PlotSink() override;

    QString name() const override;
    void processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref) override;
    staging::UsingSources usingSources() const override;

private:
    friend class staging::ProcessorFactory;

    // `policySources` in the order of `data`'s policies; `data` outlives the sink.
    PlotSink(std::vector<Source> bandSources, std::vector<Source> policySources,
             const std::vector<Quantity>& quantities, GapDisplay gaps, plot::PlotData& data);

    std::vector<Source> m_bandSources;
    std::vector<Source> m_policySources;
    // The position of each quantity in the data, by its type.
    QHash<staging::MeasuredQuantity::Type, std::size_t> m_quantityIndex;
    plot::PlotData& m_data;
    bool m_emptyGaps;
    // With empty gaps: the values of each source's last item, by the source's address.
    QHash<const staging::StagingSource*, staging::MeasuredQuantitiesItem::Values> m_lastValues;
};

} // namespace quorvel::drevane::decimate
