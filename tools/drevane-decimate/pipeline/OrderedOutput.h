// One output made in numbered parts (0, 1, 2, ...) by several threads, written to one stream in
// the parts' order. The earliest part not yet ended writes as it goes; a later part's text is
// held until every part before it has ended, and a part that holds more than a bound waits for
// its turn, so that memory stays bounded whatever a part writes.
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
    OrderedOutput(std::ostream& out, std::size_t heldBytes) : m_out(out), m_heldBytes(heldBytes) {}

    // Adds `text` to the part, and empties it.
    void append(std::uint64_t part, std::string& text);
    // The part has all its text.
    void end(std::uint64_t part);
    // Flushes what has been written, so that it is seen.
    void flush();
    // Waits until the parts before `part` have ended and are written.
    void waitUntilWritten(std::uint64_t part);
    // A write has failed: the stream has stopped taking text.
    [[nodiscard]] bool failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    struct Held {
        std::string text;
        bool ended = false;
    };

    void write(const std::string& text);
    void flushStream();

    std::ostream& m_out;
    std::size_t m_heldBytes;
    std::atomic<bool> m_failed{false};

    std::mutex m_mutex;
    std::condition_variable m_turn;
    // The part that writes as it goes; the later parts' text, by part.
    std::uint64_t m_writing = 0;
    std::map<std::uint64_t, Held> m_held;
};

} // namespace quorvel::drevane::decimate
