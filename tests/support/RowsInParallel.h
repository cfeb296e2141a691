// The rows of a CSV as the program reads them on several threads, one at a time, so that they
// can be checked against a single reader's: the rows in order, then the error that ended them.
#pragma once

#include "input/CsvChunks.h"
#include "input/ParallelRows.h"

#include <oneapi/tbb/task_arena.h>

#include <memory>
#include <optional>

namespace drevane_test {

using namespace quorvel::drevane::decimate;

class RowsInParallel : public MeasurementRows {
public:
    // `threads` counts the one that takes the rows; the header is read at once. With `readAt`,
    // the input is a file, whose chunks after the first are ranges.
    RowsInParallel(CsvReader::ReadFunction read, const CsvSettings& settings, const CsvDialect& dialect,
                   unsigned threads, std::size_t chunkBytes, ReadAtFunction readAt = {})
        : m_chunks(std::move(read), settings, dialect, chunkBytes, {{}, {}, true, std::move(readAt)}),
          m_arena(static_cast<int>(std::max(threads, 2U)), 1),
          m_rows(std::make_unique<ParallelRows>(m_chunks, m_arena, threads + 1))
    {
    }

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_rows->quantities(); }
    [[nodiscard]] TimeFormat timeFormat() const override { return m_rows->timeFormat(); }
    [[nodiscard]] bool readRow(MeasurementRow& row) override { return m_rows->readRow(row); }
    [[nodiscard]] ParallelRows& rows() { return *m_rows; }

private:
    CsvChunks m_chunks;
    tbb::task_arena m_arena;
    std::unique_ptr<ParallelRows> m_rows;
};

} // namespace drevane_test
