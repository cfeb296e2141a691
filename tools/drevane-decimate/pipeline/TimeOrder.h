// The rows' order in time as they are taken, one after another: the latest time so far, and the
// rows that came earlier than it, which leave it where it is. Whoever takes the rows in input
// order keeps one, and the end of the input reads it.
#pragma once

#include <cstdint>

namespace quorvel::drevane::decimate {

// The jumps of one kind reported so far, and the line of the first.
struct JumpCount {
    std::uint64_t count = 0;
    std::uint64_t firstLine = 0;

    void add(std::uint64_t line)
    {
        if (count++ == 0)
            firstLine = line;
    }
};

class TimeOrder {
public:
    // Takes the next row's time: false, and counted, when it is earlier than the latest.
    bool take(unsigned long long ticks, std::uint64_t line)
    {
        if (m_any && ticks < m_latest) {
            m_rowsOutOfOrder.add(line);
            return false;
        }
        m_any = true;
        m_latest = ticks;
        return true;
    }
    // The next row is taken as the first, as after a time jump; the rows counted stay counted.
    void restart() { m_any = false; }

    [[nodiscard]] bool any() const { return m_any; }
    // Of the rows taken since the start or the last restart; 0 without any.
    [[nodiscard]] unsigned long long latest() const { return m_any ? m_latest : 0; }
    [[nodiscard]] const JumpCount& rowsOutOfOrder() const { return m_rowsOutOfOrder; }

private:
    bool m_any = false;
    unsigned long long m_latest = 0;
    JumpCount m_rowsOutOfOrder;
};

} // namespace quorvel::drevane::decimate
