/*
 * Exercises getLogger against state that the whole process shares: spdlog's registry, the sinks
 * given to setSinks and the factory given to setLoggerFactory. That state outlasts a test, so the
 * tests use logger names of their own, and those that set sinks or a factory reset them with an
 * empty value before they end.
 */
#include <quorvel/logging/Logging.h>

#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace quorvel;

namespace {

// "[2024-01-31 12:34:56.789] [name] [info] message"
std::string layoutOf(const std::string& name, const std::string& message)
{
    // Both arguments go into the regular expression unescaped, so they must hold no characters
    // special to it.
    return R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] \[)" + name + R"(\] \[info\] )" +
           message;
}

TEST(LoggingTest, DefaultLoggerWritesTheLayoutToStandardError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            logging::getLogger("layout")->info("value {}", 42);
            std::exit(EXIT_SUCCESS);
        },
        testing::ExitedWithCode(EXIT_SUCCESS), layoutOf("layout", "value 42"));
}

TEST(LoggingTest, SameLoggerOnEveryRequestAlsoFromThreads)
{
    std::vector<std::shared_ptr<spdlog::logger>> loggers(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that no longer grows, so the writes need no
    // lock.
    for (auto& logger : loggers)
        threads.emplace_back([&] { logger = logging::getLogger("repeat"); });
    for (auto& thread : threads)
        thread.join();

    // Eight null pointers would also equal one another, so null is ruled out first.
    ASSERT_NE(loggers.front(), nullptr);
    EXPECT_EQ(loggers.front()->name(), "repeat");
    EXPECT_THAT(loggers, testing::Each(loggers.front()));
    EXPECT_EQ(logging::getLogger("repeat"), loggers.front());
}

TEST(LoggingTest, ALoggerTheHostRegisteredIsHandedOut)
{
    const auto hostLogger = std::make_shared<spdlog::logger>("hostOwn");
    spdlog::register_logger(hostLogger);
    EXPECT_EQ(logging::getLogger("hostOwn"), hostLogger);
}

TEST(LoggingTest, SinksApplyToLoggersCreatedAfterwards)
{
    const auto before = logging::getLogger("beforeSinks");
    const auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    logging::setSinks({ring});
    const auto withSinks = logging::getLogger("withSinks");
    // Reset before the checks: withSinks must keep the ring it was created with, while afterReset
    // gets the default again.
    logging::setSinks({});
    const auto afterReset = logging::getLogger("afterReset");

    EXPECT_THAT(withSinks->sinks(), testing::ElementsAre(ring));
    withSinks->info("hello");
    ASSERT_EQ(ring->last_formatted().size(), 1u);
    // MatchesRegex needs the whole text to match, hence the line end.
    EXPECT_THAT(ring->last_formatted().front(), testing::MatchesRegex(layoutOf("withSinks", "hello") + "\n"));

    for (const auto& logger : {before, afterReset}) {
        ASSERT_EQ(logger->sinks().size(), 1u);
        EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(logger->sinks().front()), nullptr);
    }
}

TEST(LoggingTest, AFactoryReplacesHowLoggersAreObtained)
{
    const auto framed = logging::getLogger("framed");
    const auto substitute = std::make_shared<spdlog::logger>("substitute");
    QStringList requested;
    logging::setLoggerFactory([&](const QString& name) {
        requested.append(name);
        if (name == "failing")
            throw std::runtime_error("no logger");
        return substitute;
    });

    // A logger named framed already exists, yet the factory's answer wins.
    EXPECT_EQ(logging::getLogger("framed"), substitute);
    EXPECT_THROW(logging::getLogger("failing"), std::runtime_error);
    // The factory refers to local variables, so it must go before they do; the earlier framed
    // logger is then handed out again.
    logging::setLoggerFactory({});
    EXPECT_EQ(logging::getLogger("framed"), framed);
    EXPECT_EQ(requested, (QStringList{"framed", "failing"}));
}

} // namespace
