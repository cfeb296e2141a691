/*
 * Gathers all of a source's rows in chunks on the first request, then gives them out in order of
 * time, singly or by the chunk. readSource fills m_chunks through m_readChunk, which hides whether
 * the source is read row by row or comes in chunks, and builds the index m_order only if some row
 * is earlier than the one before it. Both ways of reading start with rowsLeft, which triggers the
 * reading and holds back the source's error until the last row has gone.
 */
#include "input/SortedRows.h"

#include <algorithm>

namespace quorvel::drevane::decimate {

SortedRows::SortedRows(MeasurementRows& source, TagOfRow tagOfRow) : SortedRows(source)
{
    // Set after the delegated constructor has made m_readChunk, which is in time: that function
    // looks at m_tagOfRow only when it runs, at the first read.
    m_tagOfRow = std::move(tagOfRow);
}

SortedRows::SortedRows(MeasurementRows& source, std::size_t chunkBytes)
    : m_source(source), m_chunkBytes(chunkBytes),
      m_rowsPerChunk(std::max<std::size_t>(chunkBytes / (sizeof(double) * (2 + source.quantities().size())), 1))
{
    // An error ends a chunk after the rows before it; the next call throws it.
    m_readChunk = [this, error = std::optional<InputError>()](ChunkRows& rows) mutable {
        if (error)
            throw *std::exchange(error, std::nullopt);
        auto cells = std::make_shared<RowCells>(m_source.quantities().size());
        // Where this chunk's tags will begin. The last call, which finds no rows, adds a start
        // that no chunk uses.
        m_chunkStarts.push_back(m_tags.size());
        MeasurementRow row;
        try {
            while (cells->size() < m_rowsPerChunk && m_source.readRow(row)) {
                cells->append(row.line, row.ticks, row.values);
                // Asked before the next readRow, as the tag belongs to the row that the source has
                // just read.
                if (m_tagOfRow)
                    m_tags.push_back(m_tagOfRow());
            }
        } catch (const InputError& failure) {
            if (cells->empty())
                throw;
            error = failure;
        }
        rows.cells = std::move(cells);
        rows.linesBefore = 0;
        return !rows.cells->empty();
    };
}

SortedRows::SortedRows(ParallelRows& source)
    : m_source(source), m_readChunk([&source](ChunkRows& rows) { return source.readChunk(rows); }),
      m_chunkBytes(source.chunkBytes()),
      m_rowsPerChunk(std::max<std::size_t>(m_chunkBytes / (sizeof(double) * (2 + source.quantities().size())), 1))
{
}

void SortedRows::readSource()
{
    m_read = true;
    try {
        for (ChunkRows chunk; m_readChunk(chunk);)
            m_chunks.push_back(std::move(chunk));
    } catch (const InputError& error) {
        // The rows gathered before the error stay and are still sorted and given out.
        m_error = error;
    }
    bool inOrder = true;
    unsigned long long latest = 0;
    for (const ChunkRows& chunk : m_chunks) {
        for (std::size_t row = 0; row < chunk.cells->size(); ++row) {
            // Equal times count as in order: 5, 7, 7 needs no index, 5, 7, 6 does.
            inOrder = inOrder && chunk.cells->ticks(row) >= latest;
            latest = chunk.cells->ticks(row);
        }
        m_rows += chunk.cells->size();
    }
    if (inOrder)
        return;
    m_order.reserve(m_rows);
    for (std::size_t chunk = 0; chunk < m_chunks.size(); ++chunk) {
        const RowCells& cells = *m_chunks[chunk].cells;
        for (std::size_t row = 0; row < cells.size(); ++row)
            m_order.push_back({cells.ticks(row), static_cast<std::uint32_t>(chunk), static_cast<std::uint32_t>(row)});
    }
    std::sort(m_order.begin(), m_order.end());
}

bool SortedRows::rowsLeft()
{
    if (!m_read)
        readSource();
    if (m_next < m_rows)
        return true;
    // Thrown once; a call after that returns false.
    if (m_error)
        throw *std::exchange(m_error, std::nullopt);
    return false;
}

bool SortedRows::readRow(MeasurementRow& row)
{
    if (!rowsLeft())
        return false;
    std::size_t chunk = 0;
    std::size_t index = 0;
    if (m_order.empty()) {
        // Steps over chunks that are used up or empty. It stays within m_chunks because rowsLeft
        // has found that a row remains.
        while (m_nextRow == m_chunks[m_nextChunk].cells->size()) {
            ++m_nextChunk;
            m_nextRow = 0;
        }
        chunk = m_nextChunk;
        index = m_nextRow++;
    } else {
        chunk = m_order[m_next].chunk;
        index = m_order[m_next].row;
    }
    ++m_next;
    // Tags lie in input order, whatever the sort did: with chunks starting at 0 and 4, row 2 of
    // chunk 1 has tag 6.
    if (m_tagOfRow)
        m_tag = m_tags[m_chunkStarts[chunk] + index];
    const ChunkRows& rows = m_chunks[chunk];
    row.line = rows.cells->line(index) + rows.linesBefore;
    row.ticks = rows.cells->ticks(index);
    row.values = rows.cells->values(index);
    return true;
}

bool SortedRows::readChunk(ChunkRows& rows)
{
    if (!rowsLeft())
        return false;
    if (m_order.empty()) {
        while (m_chunks[m_nextChunk].cells->empty())
            ++m_nextChunk;
        // The chunk is moved out, not copied, so its rows can't be read again.
        rows = std::move(m_chunks[m_nextChunk++]);
        m_next += rows.cells->size();
        return true;
    }
    // The last chunk takes what is left: 10 rows at 4 a chunk go out as 4, 4 and 2.
    const std::size_t count = std::min(m_rowsPerChunk, m_rows - m_next);
    auto cells = std::make_shared<RowCells>(m_source.quantities().size());
    cells->reserve(count);
    for (const std::size_t end = m_next + count; m_next < end; ++m_next) {
        const Place& place = m_order[m_next];
        const ChunkRows& from = m_chunks[place.chunk];
        // Neighbours in time may come from different chunks, so each line gets its own chunk's
        // linesBefore here, and the new chunk's is 0.
        cells->append(from.cells->line(place.row) + from.linesBefore, place.ticks, from.cells->values(place.row));
    }
    rows.cells = std::move(cells);
    rows.linesBefore = 0;
    return true;
}

} // namespace quorvel::drevane::decimate
