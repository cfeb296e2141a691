// Every row of another source, held in memory and sorted by time, so that a recording written
// newest first, or of runs one after another, decimates as if it had been written in order.
// Stable: rows of one time keep their input order. The source's error, if any, comes after
// every row before it, sorted.
#pragma once

#include "csv/InputError.h"
#include "input/MeasurementRows.h"
#include "input/ParallelRows.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel::drevane::decimate {

class SortedRows : public MeasurementRows {
public:
    // The next chunk of the source's rows, or false at the end.
    using ReadChunk = std::function<bool(ChunkRows& rows)>;

    // What the caller tells of the row that the source has just read, which stays with it.
    using TagOfRow = std::function<std::uint32_t()>;

    // The rows of `source` read one by one. readChunk hands on about `chunkBytes` of rows at a time.
    explicit SortedRows(MeasurementRows& source, std::size_t chunkBytes = ParallelRows::defaultChunkBytes);
    // Each row with its tag, which tag() tells once readRow has returned it.
    SortedRows(MeasurementRows& source, TagOfRow tagOfRow);
    // The chunks of `source`, kept as they are, and handed on so where their rows are in order.
    explicit SortedRows(ParallelRows& source);

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_source.quantities(); }
    [[nodiscard]] TimeFormat timeFormat() const override { return m_source.timeFormat(); }
    // The first call of either reads the whole source.
    [[nodiscard]] bool readRow(MeasurementRow& row) override;
    // The next rows, in place of readRow (the two do not mix), as ParallelRows hands them on.
    [[nodiscard]] bool readChunk(ChunkRows& rows);
    [[nodiscard]] std::size_t chunkBytes() const { return m_chunkBytes; }
    [[nodiscard]] std::uint32_t tag() const { return m_tag; }

private:
    struct Place {
        unsigned long long ticks;
        std::uint32_t chunk;
        std::uint32_t row;

        // By time, then in input order, which makes the sort stable.
        bool operator<(const Place& other) const
        {
            return ticks != other.ticks ? ticks < other.ticks
                                        : (chunk != other.chunk ? chunk < other.chunk : row < other.row);
        }
    };

    void readSource();
    // Reads the whole source at the first call; false past the last row, or throws the
    // source's error there.
    [[nodiscard]] bool rowsLeft();

    MeasurementRows& m_source;
    ReadChunk m_readChunk;
    TagOfRow m_tagOfRow;
    std::size_t m_chunkBytes;
    // Of a chunk that readChunk makes.
    std::size_t m_rowsPerChunk;
    std::vector<ChunkRows> m_chunks;
    // With tags: each row's, in input order, and where each chunk's rows begin among them.
    std::vector<std::uint32_t> m_tags;
    std::vector<std::size_t> m_chunkStarts;
    std::uint32_t m_tag = 0;
    // Empty when the rows are in order already.
    std::vector<Place> m_order;
    std::size_t m_rows = 0;
    bool m_read = false;
    // The next row: its place in m_order, or with the rows in order its chunk and row.
    std::size_t m_next = 0;
    std::size_t m_nextChunk = 0;
    std::size_t m_nextRow = 0;
    std::optional<InputError> m_error;
};

} // namespace quorvel::drevane::decimate
