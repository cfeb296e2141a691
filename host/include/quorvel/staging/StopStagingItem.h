// Marks the end of a source's stream.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/staging/StagingItem.h>

namespace quorvel::staging {

class QUORVEL_HOST_EXPORT StopStagingItem : public StagingItemImplHelper<StopStagingItem> {
public:
    static constexpr char itemTypeName[] = "StopStagingItem";

    StopStagingItem();
    ~StopStagingItem() override;
};

} // namespace quorvel::staging
