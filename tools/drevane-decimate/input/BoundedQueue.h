// The one queue between the program's threads: push waits while it holds its capacity, pop
// while it is empty.
#pragma once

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
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_items.size() < m_capacity; });
            m_items.push_back(std::move(item));
        }
        m_changed.notify_all();
    }

    [[nodiscard]] T pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty(); });
        return take(lock);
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

private:
    T take(std::unique_lock<std::mutex>& lock)
    {
        T item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return item;
    }

    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
};

} // namespace quorvel::drevane::decimate
