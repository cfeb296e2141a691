// The one queue between the program's threads: push waits while it holds its capacity, pop
// while it is empty. Each side is woken only when the other has waiters, since the one that
// hands on items seldom finds the other asleep and a wake-up costs it a system call.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace quorvel::drevane::decimate {

template <typename T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : m_capacity(capacity) {}

    void push(T item)
    {
        std::unique_lock lock(m_mutex);
        if (m_items.size() >= m_capacity) {
            ++m_waitingPushes;
            m_notFull.wait(lock, [this] { return m_items.size() < m_capacity; });
            --m_waitingPushes;
        }
        m_items.push_back(std::move(item));
        const bool wake = m_waitingPops != 0;
        lock.unlock();
        if (wake)
            m_notEmpty.notify_one();
    }

    // Past the capacity if need be: for the thread that pops, which cannot wait for itself.
    void pushNow(T item)
    {
        std::unique_lock lock(m_mutex);
        m_items.push_back(std::move(item));
        const bool wake = m_waitingPops != 0;
        lock.unlock();
        if (wake)
            m_notEmpty.notify_one();
    }

    [[nodiscard]] T pop()
    {
        std::unique_lock lock(m_mutex);
        if (m_items.empty()) {
            ++m_waitingPops;
            m_notEmpty.wait(lock, [this] { return !m_items.empty(); });
            --m_waitingPops;
        }
        return take(lock);
    }

    // Pushes `item` without waiting, while fewer than `most` items are queued and `condition()`
    // holds (asked under the queue's lock); else leaves it and returns false.
    template <typename Condition> [[nodiscard]] bool tryPush(T& item, std::size_t most, const Condition& condition)
    {
        std::unique_lock lock(m_mutex);
        if (m_items.size() >= std::min(most, m_capacity) || !condition())
            return false;
        m_items.push_back(std::move(item));
        const bool wake = m_waitingPops != 0;
        lock.unlock();
        if (wake)
            m_notEmpty.notify_one();
        return true;
    }

    // False, and nothing taken, when it is empty.
    [[nodiscard]] bool tryPop(T& item)
    {
        std::unique_lock lock(m_mutex);
        if (m_items.empty())
            return false;
        item = take(lock);
        return true;
    }

    [[nodiscard]] bool empty()
    {
        const std::lock_guard lock(m_mutex);
        return m_items.empty();
    }

private:
    T take(std::unique_lock<std::mutex>& lock)
    {
        T item = std::move(m_items.front());
        m_items.pop_front();
        const bool wake = m_waitingPushes != 0;
        lock.unlock();
        if (wake)
            m_notFull.notify_one();
        return item;
    }

    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::size_t m_waitingPushes = 0;
    std::size_t m_waitingPops = 0;
    std::deque<T> m_items;
};

} // namespace quorvel::drevane::decimate
