/*
 * Runs a pipeline as one task of a group inside the arena, so that start() returns while run()
 * drives the stages, and wait() joins the group from within the same arena. A wait() without a
 * start() since the last one returns at once.
 */
#include "input/BackgroundStages.h"

#include "input/TaskHandOff.h"

namespace quorvel::drevane::decimate {

void BackgroundStages::start(std::size_t tokens, tbb::filter<void, void> stages,
                             std::function<void(std::exception_ptr)> ended)
{
    m_tokens = tokens;
    m_stages = std::move(stages);
    m_ended = std::move(ended);
    m_started = true;
    TaskHandOff::handOn();
    m_arena.execute([this] { m_group.run([this] { run(); }); });
}

void BackgroundStages::run()
{
    const TaskScope scope;
    m_running.store(true, std::memory_order_release);
    std::exception_ptr error;
    try {
        tbb::parallel_pipeline(m_tokens, *m_stages);
    } catch (...) {
        // Kept, not rethrown, so that m_ended is called either way, with null on success.
        error = std::current_exception();
    }
    // Every stage has ended.
    TaskHandOff::takeUp();
    m_ended(error);
}

void BackgroundStages::wait()
{
    if (!m_started)
        return;
    TaskHandOff::handOn();
    m_arena.execute([this] { m_group.wait(); });
    TaskHandOff::takeUp();
    m_started = false;
}

} // namespace quorvel::drevane::decimate
