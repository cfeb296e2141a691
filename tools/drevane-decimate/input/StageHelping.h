// A thread outside an arena's stages that waits for what they hand it can work on them meanwhile,
// and come back once something is handed to it. It takes no stage that could keep it away for
// long: only a source whose reads never wait, and only once an arena's thread has taken up the
// stages themselves (which run until they end).
#pragma once

#include "input/BackgroundStages.h"

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <functional>
#include <memory>
#include <mutex>

namespace quorvel::drevane::decimate {

class StageHelping {
public:
    StageHelping(tbb::task_arena& arena, const BackgroundStages& stages) : m_arena(arena), m_stages(stages) {}

    // Works on the stages until handedOn() is called, from any thread. `nothingHanded` tells
    // whether anything was handed on before: then it comes back at once.
    void help(const std::function<bool()>& nothingHanded);
    // Something was handed to the helping thread: it comes back after the task it is on.
    void handedOn();

private:
    tbb::task_arena& m_arena;
    const BackgroundStages& m_stages;
    // The helping thread works on the stages until the handle goes. Held apart, as the stages
    // are, since a task group's destructor may throw.
    std::unique_ptr<tbb::task_group> m_helping = std::make_unique<tbb::task_group>();
    std::mutex m_mutex;
    tbb::task_handle m_stillHelping;
};

} // namespace quorvel::drevane::decimate
