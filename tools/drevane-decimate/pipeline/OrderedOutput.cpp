#include "pipeline/OrderedOutput.h"

namespace quorvel::drevane::decimate {

void OrderedOutput::write(std::uint64_t part, std::string& text)
{
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [&] { return part == m_writing; });
    if (!text.empty()) {
        m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
        check();
    }
    text.clear();
}

void OrderedOutput::end(std::uint64_t part)
{
    {
        const std::lock_guard lock(m_mutex);
        m_writing = part + 1;
    }
    m_turn.notify_all();
}

void OrderedOutput::flush()
{
    const std::lock_guard lock(m_mutex);
    m_out.flush();
    check();
}

void OrderedOutput::check()
{
    if (!m_out)
        m_failed.store(true, std::memory_order_relaxed);
}

} // namespace quorvel::drevane::decimate
