// Runs a check in a fresh process of the test program, for state that a process sets up once
// and keeps (the library's logger, its initialisation count). The child reports the check's
// failures on its standard error, which the parent shows when the check fails.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

namespace testsupport {

[[noreturn]] inline void exitWithFailuresOf(const std::function<void()>& check)
{
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        check();
    }
    for (int i = 0; i < failures.size(); ++i)
        std::cerr << failures.GetTestPartResult(i) << '\n';
    std::exit(failures.size() == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
}

inline void runInFreshProcess(const std::function<void()>& check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithFailuresOf(check), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

} // namespace testsupport
