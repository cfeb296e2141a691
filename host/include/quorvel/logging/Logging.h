// Named loggers of the framework. A logger is created on first request with the framework's
// layout, "[time] [name] [level] message", writing to the configured sinks (standard error
// unless the host set others), and is the same object on every later request.
#pragma once

#include <quorvel/host_export.h>

#include <QString>
#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::logging {

inline constexpr char defaultPattern[] = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %v";

// Never empty. Thread-safe.
QUORVEL_HOST_EXPORT std::shared_ptr<spdlog::logger> getLogger(const QString& name);

// Sinks for loggers created from now on; an empty list restores standard error.
QUORVEL_HOST_EXPORT void setSinks(std::vector<spdlog::sink_ptr> sinks);

// Replaces how getLogger() obtains a logger (tests count and fail calls through this); an empty
// function restores the framework's own. A factory must not return an empty pointer.
using LoggerFactory = std::function<std::shared_ptr<spdlog::logger>(const QString& name)>;
QUORVEL_HOST_EXPORT void setLoggerFactory(LoggerFactory factory);

} // namespace quorvel::logging
