// A pipeline of stages run on an arena's threads while the thread that starts it goes on with
// what the stages hand it.
#pragma once

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

namespace quorvel::drevane::decimate {

class BackgroundStages {
public:
    explicit BackgroundStages(tbb::task_arena& arena) : m_arena(arena) {}

    // At most `tokens` items in flight. `ended` is called on the arena's thread once the stages
    // have ended, with what failed in them, if anything did (they are then cancelled).
    void start(std::size_t tokens, tbb::filter<void, void> stages, std::function<void(std::exception_ptr)> ended);
    // A thread of the arena has taken up the stages, and runs them until they end. Any thread.
    [[nodiscard]] bool running() const { return m_running.load(std::memory_order_acquire); }
    // Waits until the stages and `ended` are done, if they were started.
    void wait();

private:
    void run();

    tbb::task_arena& m_arena;
    tbb::task_group m_group;
    bool m_started = false;
    std::atomic<bool> m_running{false};
    // Set before the task starts, which reads them.
    std::size_t m_tokens = 1;
    std::optional<tbb::filter<void, void>> m_stages;
    std::function<void(std::exception_ptr)> m_ended;
};

} // namespace quorvel::drevane::decimate
