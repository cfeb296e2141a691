// A processor that ends a branch of the pipeline by writing every measured-quantities item it
// is handed to the library's logger "drevane", at info level: a header line with the item's
// source and timestamp, then one line per quantity. Other items are passed over in silence.
//
// The sink has no mutable state: processItem(), usingSources() and name() may be called from
// any thread at once; the lines of items logged concurrently may interleave. The sink holds its
// sources; remove it from its scheduler before destroying it.
#pragma once

#include <drevane/drevane_export.h>

#include <quorvel/staging/ProcessorFactory.h>
#include <quorvel/staging/ProcessorInterface.h>
#include <quorvel/staging/StagingSource.h>

#include <vector>

namespace quorvel::drevane {

class DREVANE_EXPORT LoggingSink : public staging::QObjectBasedProcessor {
public:
    ~LoggingSink() override;

    QString name() const override;
    void processItem(const staging::ExclusiveItemRef<staging::StagingItem>& ref) override;
    // Every source given at construction, in order, repeats and empty pointers included.
    staging::UsingSources usingSources() const override;

private:
    friend class staging::ProcessorFactory;

    explicit LoggingSink(std::vector<boost::shared_ptr<const staging::StagingSource>> sources);

    const std::vector<boost::shared_ptr<const staging::StagingSource>> m_sources;
};

} // namespace quorvel::drevane
