// ThreadSanitizer sees no synchronisation inside TBB's library, which is not built with it, and
// would take everything that TBB hands from one thread to another for a race. These tell it what
// TBB guarantees: what a thread did before it handed work on (a task, a token, a queued item)
// happens before what the thread that takes the work up does. Elsewhere they cost nothing.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DREVANE_TASK_HAND_OFF 1
#include <sanitizer/tsan_interface.h>
#endif
#endif

namespace quorvel::drevane::decimate {

class TaskHandOff {
public:
    // Before the work is handed on.
    static void handOn()
    {
#ifdef DREVANE_TASK_HAND_OFF
        __tsan_release(&anchor);
#endif
    }
    // Once it is taken up.
    static void takeUp()
    {
#ifdef DREVANE_TASK_HAND_OFF
        __tsan_acquire(&anchor);
#endif
    }

private:
    static inline char anchor = 0;
};

// A stage's or a task's body: it takes up the work handed to it, and hands on what it did.
class TaskScope {
public:
    TaskScope() { TaskHandOff::takeUp(); }
    ~TaskScope() { TaskHandOff::handOn(); }

    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
};

} // namespace quorvel::drevane::decimate
