// Rows handed between threads: ranges of parsed chunks, shared until every range is done, and
// the queues that carry them.
#pragma once

#include "input/RowCells.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace quorvel::drevane::decimate {

struct RowBlock {
    std::shared_ptr<const RowCells> cells;
    std::size_t begin = 0;
    std::size_t end = 0;
    // The segment the rows belong to.
    std::uint64_t segment = 0;
    // The block is the segment's first, and its first `warmUp` rows only bring fresh decimators
    // to where the segment begins.
    bool opensSegment = false;
    std::size_t warmUp = 0;
    bool endsSegment = false;
    // The segment is the input's last: with closeLatestPeriod, its latest period is closed.
    bool endsInput = false;
    bool closeLatestPeriod = false;
};

// pop() waits for a block, or returns nullptr once the queue is closed and empty.
class RowBlockQueue {
public:
    void push(RowBlock* block)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_blocks.push_back(block);
        }
        m_changed.notify_one();
    }

    [[nodiscard]] RowBlock* pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_closed; });
        if (m_blocks.empty())
            return nullptr;
        RowBlock* block = m_blocks.front();
        m_blocks.pop_front();
        return block;
    }

    [[nodiscard]] bool empty() { return size() == 0; }

    [[nodiscard]] std::size_t size()
    {
        const std::lock_guard lock(m_mutex);
        return m_blocks.size();
    }

    void close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RowBlock*> m_blocks;
    bool m_closed = false;
};

} // namespace quorvel::drevane::decimate
