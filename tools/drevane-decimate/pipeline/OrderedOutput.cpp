#include "pipeline/OrderedOutput.h"

namespace quorvel::drevane::decimate {

void OrderedOutput::append(std::uint64_t part, std::string& text)
{
    std::unique_lock lock(m_mutex);
    if (part == m_writing) {
        write(text);
    } else {
        Held& held = m_held[part];
        held.text += text;
        m_turn.wait(lock, [&] { return part == m_writing || held.text.size() <= m_heldBytes; });
    }
    text.clear();
}

void OrderedOutput::end(std::uint64_t part)
{
    {
        const std::lock_guard lock(m_mutex);
        if (part != m_writing) {
            m_held[part].ended = true;
            return;
        }
        // Hands the writing on, through every later part that has ended already.
        for (auto next = m_held.find(++m_writing); next != m_held.end(); next = m_held.find(++m_writing)) {
            write(next->second.text);
            const bool ended = next->second.ended;
            m_held.erase(next);
            if (!ended)
                break;
        }
    }
    m_turn.notify_all();
}

void OrderedOutput::flush()
{
    const std::lock_guard lock(m_mutex);
    flushStream();
}

void OrderedOutput::waitUntilWritten(std::uint64_t part)
{
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [&] { return m_writing >= part; });
    flushStream();
}

void OrderedOutput::write(const std::string& text)
{
    m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!m_out)
        m_failed.store(true, std::memory_order_relaxed);
}

void OrderedOutput::flushStream()
{
    if (!m_out.flush())
        m_failed.store(true, std::memory_order_relaxed);
}

} // namespace quorvel::drevane::decimate
