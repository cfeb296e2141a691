// One output made in numbered parts (0, 1, 2, ...) by several threads, written to one stream in
// the parts' order. A part writes in its turn, once every part before it has ended, and waits
// for it; a part that ends before its turn leaves its last text to be written in its turn by
// whoever ends the part before it, as long as the text held for all parts stays within a budget
// fixed when the output is made, and else waits for its turn too. So what is held does not grow
// with the parts waiting behind a long one, nor with the threads that make them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

namespace quorvel::drevane::decimate {

class OrderedOutput {
public:
    static constexpr std::size_t defaultHeldBytes = 64 * 1024;

    explicit OrderedOutput(std::ostream& out, std::size_t heldBytes = defaultHeldBytes)
        : m_out(out), m_heldBytes(heldBytes)
    {
    }

    // Waits for the part's turn, writes `text` and empties it.
    void write(std::uint64_t part, std::string& text);
    // The part has all its text, the last of it `text`: written now in its turn, and then the
    // next parts' that have ended; else held, without waiting, while the budget allows. Empties
    // `text`, whose storage stays the caller's.
    void end(std::uint64_t part, std::string& text);
    // Waits until the part is written.
    void waitUntilWritten(std::uint64_t part);
    // Flushes what has been written, so that it is seen.
    void flush();
    // A write has failed: the stream has stopped taking text.
    [[nodiscard]] bool failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    void put(const std::string& text);
    // Under the lock, in the part's turn: writes its last text and hands the turn on.
    void endInTurn(const std::string& text);

    std::ostream& m_out;
    const std::size_t m_heldBytes;
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::condition_variable m_turn;
    // The part whose turn it is; the last text of later parts that have ended.
    std::uint64_t m_writing = 0;
    std::map<std::uint64_t, std::string> m_ended;
    std::size_t m_endedBytes = 0;
};

} // namespace quorvel::drevane::decimate
