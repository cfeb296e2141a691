/*
 * Tests the process-wide count that initializing the library raises and deinitializing lowers, and
 * what the class's assignments return. The count outlives a single test, so the tests compare it
 * with a value read beforehand; the one that needs absolute values runs in a process of its own.
 */
#include <drevane/DrevaneLibrary.h>

#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>
#include <vector>

using quorvel::DrevaneLibrary;

namespace {

// The count has no accessor; the class exports it, so the tests read it through the dynamic
// symbol table.
unsigned int initCount()
{
    // The symbol is looked up by its mangled name, so renaming or moving the member still compiles
    // and fails only here, at run time.
    static const auto* count =
        static_cast<const std::atomic<unsigned int>*>(dlsym(RTLD_DEFAULT, "_ZN7quorvel14DrevaneLibrary10_initCountE"));
    EXPECT_NE(count, nullptr) << dlerror();
    return count ? count->load() : 0;
}

TEST(DrevaneLibraryTest, StartsAtZeroAndWrapsBelowIt)
{
    testsupport::runInFreshProcess([] {
        EXPECT_EQ(initCount(), 0u);
        // Without a matching initialization the count is not held at zero: 0 - 1 wraps to
        // 4294967295.
        DrevaneLibrary::deinitialize();
        EXPECT_EQ(initCount(), 4294967295u);
    });
}

TEST(DrevaneLibraryTest, CountsInitializationsLessDeinitializations)
{
    const unsigned int before = initCount();
    DrevaneLibrary::initialize();
    DrevaneLibrary::initialize();
    DrevaneLibrary::deinitialize();
    EXPECT_EQ(initCount() - before, 1u);
}

TEST(DrevaneLibraryTest, ConcurrentCallsLoseNoCount)
{
    constexpr int threadCount = 8;
    constexpr int callsPerThread = 20000;
    const unsigned int before = initCount();
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([i] {
            for (int call = 0; call < callsPerThread; ++call) {
                DrevaneLibrary::initialize();
                // Even-numbered threads undo each of their calls, so only the four odd ones leave
                // a trace: 4 * 20000 = 80000.
                if (i % 2 == 0)
                    DrevaneLibrary::deinitialize();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(initCount() - before, static_cast<unsigned int>(threadCount / 2 * callsPerThread));
}

TEST(DrevaneLibraryTest, AssignmentsReturnTheObjectAssignedTo)
{
    DrevaneLibrary library;
    DrevaneLibrary other;
    EXPECT_EQ(&(library = other), &library);
    EXPECT_EQ(&(library = std::move(other)), &library);
}

} // namespace
