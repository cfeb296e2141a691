#include "frame/SharedLogger.h"

#include <quorvel/logging/Logging.h>

namespace quorvel::drevane {

const std::shared_ptr<spdlog::logger>& sharedLogger()
{
    // A throwing initialiser leaves the static uninitialised, so the next call retries.
    static const std::shared_ptr<spdlog::logger> logger = logging::getLogger(QStringLiteral("drevane"));
    return logger;
}

} // namespace quorvel::drevane
