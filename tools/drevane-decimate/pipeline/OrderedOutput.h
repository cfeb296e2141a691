// One output made in numbered parts (0, 1, 2, ...) by several threads, written to one stream in
// the parts' order: a part writes in its turn, once every part before it has ended, and waits
// for it; so text is held only by those who made it, as much as they choose.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace quorvel::drevane::decimate {

class OrderedOutput {
public:
    explicit OrderedOutput(std::ostream& out) : m_out(out) {}

    // Waits for the part's turn, writes `text` and empties it.
    void write(std::uint64_t part, std::string& text);
    // The part has all its text: the next one's turn.
    void end(std::uint64_t part);
    // Flushes what has been written, so that it is seen.
    void flush();
    // A write has failed: the stream has stopped taking text.
    [[nodiscard]] bool failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    void check();

    std::ostream& m_out;
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::uint64_t m_writing = 0;
};

} // namespace quorvel::drevane::decimate
