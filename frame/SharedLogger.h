// The one logger everything in the library writes through: the framework's logger "drevane",
// fetched on first use (thread-safe) and kept until the library is unloaded. Library-internal.
#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace quorvel::drevane {

// Never empty once it returns. If the framework throws, nothing is kept and the next call
// asks again.
const std::shared_ptr<spdlog::logger>& sharedLogger();

} // namespace quorvel::drevane
