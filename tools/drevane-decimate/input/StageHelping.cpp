#include "input/StageHelping.h"

#include "input/TaskHandOff.h"

namespace quorvel::drevane::decimate {

void StageHelping::help(const std::function<bool()>& nothingHanded)
{
    // Until then this thread could take the stages themselves, and not come back until they end.
    if (!m_stages.running())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stillHelping = m_helping->defer([] {});
    }
    // What was handed on before the handle was made found none to end.
    if (!nothingHanded())
        handedOn();
    TaskHandOff::handOn();
    m_arena.execute([this] { m_helping->wait(); });
    TaskHandOff::takeUp();
}

void StageHelping::handedOn()
{
    const std::lock_guard lock(m_mutex);
    // Its task never runs: the group has nothing left to wait for.
    m_stillHelping = tbb::task_handle();
}

} // namespace quorvel::drevane::decimate
