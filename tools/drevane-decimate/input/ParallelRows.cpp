#include "input/ParallelRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel::drevane::decimate {
namespace {

constexpr std::size_t unsplitBatchRows = 4096;

std::size_t copyOut(const ChunkBytes& bytes, std::size_t& offset, char* buffer, std::size_t capacity)
{
    const std::size_t count = std::min(capacity, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, count);
    offset += count;
    return count;
}

CsvReader::ReadFunction readingFrom(const RecordChunks::Chunk& chunk, RecordChunks& input)
{
    return [&chunk, &input, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        if (offset < chunk.bytes.size())
            return copyOut(chunk.bytes, offset, buffer, capacity);
        if (chunk.readError)
            std::rethrow_exception(chunk.readError);
        return chunk.unsplit ? input.readRest(buffer, capacity) : 0;
    };
}

} // namespace

struct ParallelRows::ChunkReader {
    ChunkReader(CsvReader::ReadFunction read, const CsvDialect& dialect,
                std::size_t bufferBytes = CsvReader::headerSearchBytes)
        : reader(std::move(read), dialect, bufferBytes)
    {
    }

    CsvReader reader;
    std::optional<MeasurementCsv> csv;
};

ParallelRows::ParallelRows(CsvReader::ReadFunction read, const CsvSettings& settings, const CsvDialect& dialect,
                           unsigned threads, std::size_t chunkBytes)
    : m_chunks(std::move(read), chunkBytes, dialect), m_parsers(std::max(threads, 2U) - 1)
{
    // The ring of chunks grows to its size in start(), once the parsers are known.
    m_slots.push_back(std::make_unique<Slot>());
    Slot& first = *m_slots.front();
    // The first chunk tells the delimiter, so that the header's reader and the cutting agree.
    first.chunk.last = !m_chunks.next(first.chunk);
    auto reader = std::make_unique<ChunkReader>(readingHeader(first.chunk), m_chunks.dialect());
    reader->csv.emplace(reader->reader, settings);
    m_headerRead = true;
    m_layout = reader->csv->layout();
    m_warnings = reader->csv->warnings();
    first.rows = freshRows(0);
    m_split = m_nextToParse = 1;
    m_splitEnded = first.chunk.last || first.chunk.unsplit;
    if (first.chunk.unsplit)
        m_unsplit = std::move(reader);
    else
        parse(first, *reader);
    first.parsed = true;
    m_firstChunk.bytes = first.chunk.bytes.size();
    m_firstChunk.rows = first.rows->size();
    if (!first.rows->empty()) {
        const unsigned long long firstTicks = first.rows->ticks(0);
        const unsigned long long lastTicks = first.rows->ticks(first.rows->size() - 1);
        m_firstChunk.timeSpan = lastTicks > firstTicks ? lastTicks - firstTicks : 0;
    }
    countBytesRead();
}

void ParallelRows::limitParsers(unsigned parsers)
{
    m_parsers = std::clamp(parsers, 1U, m_parsers);
}

ParallelRows::~ParallelRows()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_roomToSplit.notify_all();
    m_chunkToParse.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

// Blank lines may fill the first chunks: the header's reader takes chunks until it has the
// header, and then ends with the chunk that holds it.
CsvReader::ReadFunction ParallelRows::readingHeader(RecordChunks::Chunk& chunk)
{
    return [this, &chunk, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        for (;;) {
            if (offset < chunk.bytes.size())
                return copyOut(chunk.bytes, offset, buffer, capacity);
            if (chunk.readError)
                std::rethrow_exception(chunk.readError);
            if (chunk.unsplit)
                return m_chunks.readRest(buffer, capacity);
            if (m_headerRead || chunk.last)
                return std::size_t{0};
            if (!m_chunks.next(chunk))
                chunk.last = true;
            offset = 0;
        }
    };
}

void ParallelRows::setBetweenBatches(std::function<bool()> betweenBatches)
{
    m_betweenBatches = std::move(betweenBatches);
}

void ParallelRows::setSourceBytes(std::function<std::uint64_t()> sourceBytes)
{
    m_sourceBytes = std::move(sourceBytes);
    countBytesRead();
}

void ParallelRows::countBytesRead()
{
    m_bytesRead.store(m_sourceBytes ? m_sourceBytes() : m_chunks.bytesRead(), std::memory_order_relaxed);
}

void ParallelRows::start()
{
    if (m_splitEnded)
        return;
    // Two more chunks than parsers keep every parser busy while the taker works through one.
    while (m_slots.size() < m_parsers + 2) {
        m_slots.push_back(std::make_unique<Slot>());
        m_slots.back()->rows = freshRows(0);
    }
    m_threads.emplace_back([this] { split(); });
    for (unsigned parser = 0; parser < m_parsers; ++parser)
        m_threads.emplace_back([this] { parseChunks(); });
}

void ParallelRows::split()
{
    for (;;) {
        std::uint64_t chunk = 0;
        {
            std::unique_lock lock(m_mutex);
            m_roomToSplit.wait(lock, [this] { return m_split - m_released < m_slots.size() || m_stopping; });
            if (m_stopping)
                return;
            chunk = m_split;
        }
        // The slot is free: the taker has released it, and no parser takes it before m_split moves.
        Slot& slot = slotOf(chunk);
        const bool any = m_chunks.next(slot.chunk);
        countBytesRead();
        bool ended = false;
        {
            const std::lock_guard lock(m_mutex);
            if (any) {
                slot.parsed = false;
                ++m_split;
            }
            ended = m_splitEnded = !any || slot.chunk.last || slot.chunk.unsplit;
        }
        if (ended) {
            m_chunkToParse.notify_all();
            m_chunkParsed.notify_one();
            return;
        }
        m_chunkToParse.notify_one();
    }
}

void ParallelRows::parseChunks()
{
    for (;;) {
        std::uint64_t chunk = 0;
        {
            std::unique_lock lock(m_mutex);
            m_chunkToParse.wait(lock, [this] { return m_nextToParse < m_split || m_splitEnded || m_stopping; });
            if (m_stopping || m_nextToParse == m_split)
                return;
            chunk = m_nextToParse++;
        }
        Slot& slot = slotOf(chunk);
        // An unsplit chunk runs into the rest of the input, which the taker reads as it goes.
        if (!slot.chunk.unsplit)
            parse(slot, *midInputReader(slot.chunk));
        bool awaited = false;
        {
            const std::lock_guard lock(m_mutex);
            slot.parsed = true;
            awaited = chunk == m_released;
        }
        if (awaited)
            m_chunkParsed.notify_one();
    }
}

void ParallelRows::parse(Slot& slot, ChunkReader& reader)
{
    slot.rows->clear();
    slot.inputError.reset();
    slot.error = nullptr;
    try {
        while (reader.csv->readCells(*slot.rows)) {
        }
    } catch (const InputError& error) {
        slot.inputError = error;
    } catch (...) {
        slot.error = std::current_exception();
    }
    slot.lines = reader.reader.line() - 1;
}

bool ParallelRows::readRow(MeasurementRow& row)
{
    for (;;) {
        if (m_unsplit)
            return readUnsplit(row);
        const RowCells& rows = *slotOf(m_current).rows;
        if (m_nextRow < rows.size()) {
            row.line = rows.line(m_nextRow) + m_linesBefore;
            row.ticks = rows.ticks(m_nextRow);
            row.values = rows.values(m_nextRow);
            ++m_nextRow;
            return true;
        }
        if (!nextChunk())
            return false;
    }
}

bool ParallelRows::readChunk(ChunkRows& rows)
{
    for (;;) {
        if (m_unsplit)
            return readUnsplitChunk(rows);
        Slot& slot = slotOf(m_current);
        if (!slot.rows->empty()) {
            rows.linesBefore = m_linesBefore;
            const std::size_t count = slot.rows->size();
            rows.cells = std::exchange(slot.rows, freshRows(count));
            return true;
        }
        if (!nextChunk())
            return false;
    }
}

std::shared_ptr<RowCells> ParallelRows::freshRows(std::size_t rows) const
{
    auto cells = std::make_shared<RowCells>(m_layout.quantities.size());
    cells->reserve(rows);
    return cells;
}

bool ParallelRows::nextChunk()
{
    const Slot& done = slotOf(m_current);
    if (done.inputError)
        throwAtInputLine(*done.inputError);
    if (done.error)
        std::rethrow_exception(done.error);
    if (m_ended)
        return false;
    if (m_betweenBatches && !m_betweenBatches()) {
        m_ended = true;
        return false;
    }
    m_linesBefore += done.lines;
    std::unique_lock lock(m_mutex);
    m_released = ++m_current;
    m_roomToSplit.notify_one();
    m_chunkParsed.wait(lock, [this] { return m_current < m_split ? slotOf(m_current).parsed : m_splitEnded; });
    if (m_current == m_split) {
        m_ended = true;
        return false;
    }
    m_nextRow = 0;
    Slot& next = slotOf(m_current);
    lock.unlock();
    if (next.chunk.unsplit)
        m_unsplit = midInputReader(next.chunk);
    return true;
}

std::unique_ptr<ParallelRows::ChunkReader> ParallelRows::midInputReader(const RecordChunks::Chunk& chunk)
{
    // A chunk of whole records fits a buffer of its size; the unsplit rest of the input streams
    // through the usual one.
    const std::size_t bufferBytes =
        chunk.unsplit ? CsvReader::headerSearchBytes : std::max<std::size_t>(chunk.bytes.size(), 1);
    auto reader = std::make_unique<ChunkReader>(readingFrom(chunk, m_chunks), m_chunks.dialect(), bufferBytes);
    reader->reader.startMidInput();
    reader->csv.emplace(reader->reader, m_layout);
    return reader;
}

bool ParallelRows::readUnsplit(MeasurementRow& row)
{
    try {
        if (!m_unsplit->csv->readRow(row))
            return false;
    } catch (const InputError& error) {
        throwAtInputLine(error);
    }
    row.line += m_linesBefore;
    return true;
}

// The rest of the input in batches of about a chunk's rows.
bool ParallelRows::readUnsplitChunk(ChunkRows& rows)
{
    if (m_unsplitError)
        throwAtInputLine(*std::exchange(m_unsplitError, std::nullopt));
    const std::shared_ptr<RowCells> cells = freshRows(0);
    try {
        while (cells->size() < unsplitBatchRows && m_unsplit->csv->readCells(*cells)) {
        }
    } catch (const InputError& error) {
        if (cells->empty())
            throwAtInputLine(error);
        m_unsplitError = error;
    }
    if (cells->empty())
        return false;
    rows.cells = cells;
    rows.linesBefore = m_linesBefore;
    return true;
}

void ParallelRows::throwAtInputLine(const InputError& error) const
{
    // Line 0 after the first chunk is a compressed input that failed before its first line end.
    InputPosition position = error.position();
    position.line += m_linesBefore;
    throw InputError(position, error.what());
}

} // namespace quorvel::drevane::decimate
