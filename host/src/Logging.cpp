/*
 * Hands out loggers by name, either from an installed factory or from spdlog's own registry, where
 * a missing one is built over the configured sinks. The factory and the sinks share one
 * mutex-guarded configuration.
 */
#include <quorvel/logging/Logging.h>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace quorvel::logging {
namespace {

struct Configuration {
    std::mutex mutex;
    std::vector<spdlog::sink_ptr> sinks; // guarded by mutex
    LoggerFactory factory;               // guarded by mutex
};

Configuration& configuration()
{
    static Configuration instance;
    return instance;
}

std::shared_ptr<spdlog::logger> framedLogger(const std::string& name, std::vector<spdlog::sink_ptr> sinks)
{
    // The list is this call's own copy, so the stderr fallback never enters the configuration and
    // sinks set later still reach loggers made after that.
    if (sinks.empty())
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_pattern(defaultPattern);
    spdlog::register_logger(logger);
    return logger;
}

} // namespace

std::shared_ptr<spdlog::logger> getLogger(const QString& name)
{
    auto& config = configuration();
    std::unique_lock lock(config.mutex);
    if (config.factory) {
        // Copied and called unlocked, so a factory that itself calls into these functions does not
        // deadlock on the mutex.
        const LoggerFactory factory = config.factory;
        lock.unlock();
        return factory(name);
    }
    const std::string loggerName = name.toStdString();
    // Still locked: two threads asking for one new name must not both register it, as spdlog
    // throws on a duplicate.
    if (auto existing = spdlog::get(loggerName))
        return existing;
    return framedLogger(loggerName, config.sinks);
}

void setSinks(std::vector<spdlog::sink_ptr> sinks)
{
    auto& config = configuration();
    std::lock_guard lock(config.mutex);
    config.sinks = std::move(sinks);
}

void setLoggerFactory(LoggerFactory factory)
{
    auto& config = configuration();
    std::lock_guard lock(config.mutex);
    config.factory = std::move(factory);
}

} // namespace quorvel::logging
