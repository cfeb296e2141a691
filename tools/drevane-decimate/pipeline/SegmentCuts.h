// Where rows fed to decimators of one period may be cut, so that fresh decimators fed the rows
// after the cut write exactly what the ones fed every row write after it. That holds after a row
// of a period [S, S + P) whose rows since the first, w, all lie in it, when every row before w
// came before S and some row since w lies after S itself: the decimators that had every row then
// stand at the period S holding the rows from w on (earlier ones they have reduced or will drop),
// and fresh decimators fed the rows from w on stand there too, having written only the opening
// item of their window.
#pragma once

#include "pipeline/TimeOrder.h"

#include <cstddef>
#include <cstdint>

namespace quorvel::drevane::decimate {

class SegmentCuts {
public:
    explicit SegmentCuts(unsigned long long period) : m_period(period) {}

    // Takes the next row's time, and its line. How many of the rows taken, this one and the last
    // ones before it, fresh decimators must be fed for a cut after this row; 0 where no cut can
    // be made.
    [[nodiscard]] std::size_t take(unsigned long long ticks, std::uint64_t line);
    // Of the rows taken, on which the cuts depend.
    [[nodiscard]] const TimeOrder& order() const { return m_order; }

private:
    unsigned long long m_period;
    TimeOrder m_order;
    // The period of the last row, and what its rows allow.
    unsigned long long m_periodStart = 0;
    bool m_startsClean = false;
    bool m_pastStart = false;
    std::size_t m_rowsInPeriod = 0;
};

} // namespace quorvel::drevane::decimate
