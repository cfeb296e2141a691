/*
 * One mutex guards the turn, the held texts and the stream, and one condition variable serves the
 * threads waiting for different parts. A part may write() many times, since only end() moves the
 * turn on. A part that never ends keeps every later part from its turn.
 */
#include "pipeline/OrderedOutput.h"

namespace quorvel::drevane::decimate {

void OrderedOutput::write(std::uint64_t part, std::string& text)
{
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [&] { return part == m_writing; });
    put(text);
    text.clear();
}

void OrderedOutput::end(std::uint64_t part, std::string& text)
{
    {
        std::unique_lock lock(m_mutex);
        // With 64 KiB allowed and 60 KiB held, a text of 4 KiB is still taken, while one of 5 KiB
        // waits.
        if (part != m_writing && m_endedBytes + text.size() <= m_heldBytes) {
            // A copy of its own size: the caller's storage may be far larger.
            m_endedBytes += text.size();
            m_ended.emplace(part, text);
            text.clear();
            return;
        }
        m_turn.wait(lock, [&] { return part == m_writing; });
        endInTurn(text);
    }
    text.clear();
    // Wakes all, since a single wake-up could reach a thread waiting for another part.
    m_turn.notify_all();
}

void OrderedOutput::endInTurn(const std::string& text)
{
    put(text);
    // Hands the turn on, through every later part that has ended already.
    for (auto next = m_ended.find(++m_writing); next != m_ended.end(); next = m_ended.find(++m_writing)) {
        // If part 3 ends while 4 and 5 are held, both go out here and the turn stops at 6.
        put(next->second);
        m_endedBytes -= next->second.size();
        m_ended.erase(next);
    }
}

void OrderedOutput::waitUntilWritten(std::uint64_t part)
{
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [&] { return m_writing > part; });
}

void OrderedOutput::flush()
{
    const std::lock_guard lock(m_mutex);
    m_out.flush();
    if (!m_out)
        m_failed.store(true, std::memory_order_relaxed);
}

void OrderedOutput::put(const std::string& text)
{
    if (text.empty())
        return;
    m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!m_out)
        m_failed.store(true, std::memory_order_relaxed);
}

} // namespace quorvel::drevane::decimate
