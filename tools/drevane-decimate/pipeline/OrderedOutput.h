// One output made in numbered parts (0, 1, 2, ...) by several threads, written to one stream in
// the parts' order. A part writes in its turn, once every part before it has ended, and waits
// for it; a part that ends before its turn leaves its last text to be written in its turn by
// whoever ends the part before it. So text is held only as much as its makers choose.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

namespace quorvel::drevane::decimate {

class OrderedOutput {
public:
    explicit OrderedOutput(std::ostream& out) : m_out(out) {}

    // Waits for the part's turn, writes `text` and empties it.
    void write(std::uint64_t part, std::string& text);
    // The part has all its text, the last of it `text`: written now in its turn, and then the
    // next parts' that have ended; else held, without waiting.
    void end(std::uint64_t part, std::string text);
    // Waits until the part is written.
    void waitUntilWritten(std::uint64_t part);
    // Flushes what has been written, so that it is seen.
    void flush();
    // A write has failed: the stream has stopped taking text.
    [[nodiscard]] bool failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    void put(const std::string& text);

    std::ostream& m_out;
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::condition_variable m_turn;
    // The part whose turn it is; the last text of later parts that have ended.
    std::uint64_t m_writing = 0;
    std::map<std::uint64_t, std::string> m_ended;
};

} // namespace quorvel::drevane::decimate
