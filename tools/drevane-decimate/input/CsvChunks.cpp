#include "input/CsvChunks.h"

#include "input/TaskHandOff.h"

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

struct CsvChunks::ChunkReader {
    ChunkReader(CsvReader::ReadFunction read, const CsvDialect& dialect,
                std::size_t buffered = CsvReader::headerSearchBytes)
        : bufferBytes(buffered), reader(std::move(read), dialect, buffered)
    {
    }

    std::size_t bufferBytes;
    CsvReader reader;
    std::optional<MeasurementCsv> csv;
};

// Rows come back as their last holder lets them go, in whichever thread that is, and the next
// chunk parsed fills them again: the rows' storage stays with the chunks in flight, where
// otherwise each parsing thread's allocator would keep room for as many as it ever made and
// another thread had not yet freed.
struct CsvChunks::RecycledRows : std::enable_shared_from_this<RecycledRows> {
    [[nodiscard]] std::shared_ptr<RowCells> take(std::size_t quantities, std::size_t rowsExpected)
    {
        std::unique_ptr<RowCells> rows;
        if (kept.tryPop(rows)) {
            rows->clear();
        } else {
            rows = std::make_unique<RowCells>(quantities);
            rows->reserve(rowsExpected);
        }
        return {rows.release(), [self = shared_from_this()](RowCells* given) { self->giveBack(given); }};
    }

    void giveBack(RowCells* rows) noexcept
    {
        std::unique_ptr<RowCells> owned(rows);
        try {
            kept.push(std::move(owned));
        } catch (...) {
        }
    }

    BoundedQueue<std::unique_ptr<RowCells>> kept{std::numeric_limits<std::size_t>::max()};
};

struct CsvChunks::Chunk {
    RecordChunks::Chunk bytes;
    // Made as it is parsed, and handed on with its rows, so that a chunk that waits to be read
    // again holds none.
    std::shared_ptr<RowCells> rows;
    // What the last rows handed on held, which the next ones are likely to hold.
    std::size_t rowsHandedOn = 0;
    std::optional<InputError> inputError;
    std::exception_ptr error;
    // Lines the chunk spans, so that the next one knows where it starts.
    std::uint64_t lines = 0;
    // Parsed as it was read: the first chunk, and batches of the unsplit rest.
    bool parsed = false;
    bool inputWaits = false;
    // Read by its parser from the file, in place of bytes.
    std::optional<RecordRange> range;
};

CsvChunks::CsvChunks(CsvReader::ReadFunction read, const CsvSettings& settings, const CsvDialect& dialect,
                     std::size_t chunkBytes, InputControl input)
    : m_chunks(
          [this, read = std::move(read)](char* buffer, std::size_t capacity) {
              const std::size_t count = read(buffer, capacity);
              m_inputWaits = count < capacity && m_input.wouldWait && m_input.wouldWait();
              return count;
          },
          chunkBytes, dialect),
      m_headerBytes(std::make_unique<RecordChunks::Chunk>()), m_first(std::make_unique<Chunk>()),
      m_input(std::move(input)), m_recycledRows(std::make_shared<RecycledRows>())
{
    Chunk& first = *m_first;
    // The first chunk tells the delimiter, so that the header's reader and the cutting agree.
    RecordChunks::Chunk& bytes = *m_headerBytes;
    bytes.last = !m_chunks.next(bytes);
    auto reader = std::make_unique<ChunkReader>(readingHeader(bytes), m_chunks.dialect());
    reader->csv.emplace(reader->reader, settings);
    m_headerRead = true;
    m_layout = reader->csv->layout();
    m_warnings = reader->csv->warnings();
    if (bytes.unsplit) {
        m_unsplit = std::move(reader);
        readUnsplit(first);
    } else {
        parse(first, *reader);
        first.parsed = true;
        first.inputWaits = m_inputWaits;
        m_readEnded = bytes.last;
        if (m_input.readAt && !m_readEnded) {
            m_machine.emplace(CsvSyntax{m_chunks.separator(), m_chunks.dialect().comment});
            m_nextRange = m_rangesReached = m_chunks.nextChunkOffset();
        }
    }
    m_firstChunk.bytes = bytes.bytes.size();
    m_firstChunk.rows = first.rows->size();
    if (!first.rows->empty()) {
        const unsigned long long firstTicks = first.rows->ticks(0);
        const unsigned long long lastTicks = first.rows->ticks(first.rows->size() - 1);
        m_firstChunk.timeSpan = lastTicks > firstTicks ? lastTicks - firstTicks : 0;
    }
}

CsvChunks::~CsvChunks() = default;

// Blank lines may fill the first chunks: the header's reader takes chunks until it has the
// header, and then ends with the chunk that holds it.
CsvReader::ReadFunction CsvChunks::readingHeader(RecordChunks::Chunk& chunk)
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

tbb::filter<void, ChunkRows> CsvChunks::stages()
{
    return tbb::make_filter<void, Chunk*>(tbb::filter_mode::serial_in_order,
                                          [this](tbb::flow_control& control) {
                                              const TaskScope scope;
                                              return read(control);
                                          }) &
           tbb::make_filter<Chunk*, Chunk*>(tbb::filter_mode::parallel,
                                            [this](Chunk* chunk) {
                                                const TaskScope scope;
                                                parse(*chunk);
                                                return chunk;
                                            }) &
           tbb::make_filter<Chunk*, ChunkRows>(tbb::filter_mode::serial_in_order, [this](Chunk* chunk) {
               const TaskScope scope;
               return place(chunk);
           });
}

void CsvChunks::stop()
{
    if (!m_stopping.exchange(true) && m_input.interrupt)
        m_input.interrupt();
}

void CsvChunks::rethrowError() const
{
    if (m_inputError)
        throw *m_inputError;
    if (m_error)
        std::rethrow_exception(m_error);
}

CsvChunks::Chunk* CsvChunks::freeChunk()
{
    Chunk* chunk = nullptr;
    if (m_freeChunks.tryPop(chunk))
        return chunk;
    m_allChunks.push_back(std::make_unique<Chunk>());
    return m_allChunks.back().get();
}

CsvChunks::Chunk* CsvChunks::read(tbb::flow_control& control)
{
    if (m_first) {
        m_allChunks.push_back(std::move(m_first));
        return m_allChunks.back().get();
    }
    if (m_readEnded || m_stopping.load()) {
        control.stop();
        return nullptr;
    }
    Chunk* chunk = freeChunk();
    chunk->parsed = false;
    chunk->range.reset();
    if (m_nextRange) {
        cutRange(*chunk);
        return chunk;
    }
    if (m_unsplit) {
        readUnsplit(*chunk);
        return chunk;
    }
    // A read that stop() woke ends the input short of its end: what it gave is not the input's.
    if (!m_chunks.next(chunk->bytes) || m_stopping.load()) {
        m_readEnded = true;
        control.stop();
        m_freeChunks.push(chunk);
        return nullptr;
    }
    chunk->inputWaits = m_inputWaits;
    m_readEnded = chunk->bytes.last;
    if (chunk->bytes.unsplit) {
        // The rest of the input streams through one reader here, in batches of rows.
        m_unsplitBytes = std::make_unique<RecordChunks::Chunk>(std::move(chunk->bytes));
        m_unsplit = midInputReader(readingFrom(*m_unsplitBytes, m_chunks), CsvReader::headerSearchBytes);
        readUnsplit(*chunk);
    }
    return chunk;
}

void CsvChunks::cutRange(Chunk& chunk)
{
    const std::uint64_t begin = *m_nextRange;
    // The file ends in the last range (a file that grows after the look is read on to a line end
    // at most), or where a look failed: the range then reads on until its reading fails too.
    LineStart end{RecordRange::noEnd, true};
    try {
        end = lineStartFrom(m_input.readAt, begin + m_chunks.chunkBytes());
    } catch (...) {
    }
    chunk.range.emplace(m_input.readAt, *m_machine, begin, end.offset);
    chunk.inputWaits = false;
    m_nextRange = end.offset;
    m_readEnded = end.inputEnded;
}

// The next rows of the unsplit rest of the input; their lines count on from where it began.
void CsvChunks::readUnsplit(Chunk& chunk)
{
    chunk.parsed = true;
    chunk.lines = 0;
    emptyRows(chunk);
    chunk.inputError.reset();
    chunk.error = nullptr;
    try {
        while (chunk.rows->size() < unsplitBatchRows && m_unsplit->csv->readCells(*chunk.rows)) {
        }
        m_readEnded = chunk.rows->size() < unsplitBatchRows;
    } catch (const InputError& error) {
        chunk.inputError = error;
        m_readEnded = true;
    } catch (...) {
        chunk.error = std::current_exception();
        m_readEnded = true;
    }
    chunk.inputWaits = m_inputWaits;
}

void CsvChunks::parse(Chunk& chunk)
{
    if (chunk.parsed)
        return;
    // A chunk of whole records fits its reader's buffer, which then takes it in at once; most
    // later chunks fit one of the chunks' size.
    const std::size_t bytes = chunk.range ? rangeBufferBytes() : chunk.bytes.bytes.size();
    ChunkReader* reader = nullptr;
    if (m_freeReaders.tryPop(reader) && reader->bufferBytes >= bytes)
        reader->reader.restartMidInput(readingOf(chunk, m_chunks));
    else
        reader = keep(midInputReader(readingOf(chunk, m_chunks), std::max(bytes, m_chunks.chunkBytes())), reader);
    parse(chunk, *reader);
    m_freeReaders.push(reader);
}

CsvReader::ReadFunction CsvChunks::readingOf(Chunk& chunk, RecordChunks& input)
{
    if (!chunk.range)
        return readingFrom(chunk.bytes, input);
    return [&chunk](char* buffer, std::size_t capacity) { return chunk.range->read(buffer, capacity); };
}

// A range is the chunks' size and the rest of a line.
std::size_t CsvChunks::rangeBufferBytes() const
{
    return m_chunks.chunkBytes() + m_chunks.chunkBytes() / 4;
}

// The record before the range went on past its begin (a quoted field's line end), or the file
// shrank: the range starts where that record ended.
void CsvChunks::readAgain(Chunk& chunk)
{
    const std::uint64_t end = chunk.range->end();
    chunk.range.emplace(m_input.readAt, *m_machine, m_rangesReached, std::max(end, m_rangesReached));
    if (m_rereader)
        m_rereader->reader.restartMidInput(readingOf(chunk, m_chunks));
    else
        m_rereader = midInputReader(readingOf(chunk, m_chunks), rangeBufferBytes());
    parse(chunk, *m_rereader);
}

CsvChunks::ChunkReader* CsvChunks::keep(std::unique_ptr<ChunkReader> made, const ChunkReader* replaced)
{
    ChunkReader* const kept = made.get();
    const std::lock_guard lock(m_readersMutex);
    const auto place =
        std::find_if(m_allReaders.begin(), m_allReaders.end(),
                     [replaced](const std::unique_ptr<ChunkReader>& reader) { return reader.get() == replaced; });
    if (replaced && place != m_allReaders.end())
        *place = std::move(made);
    else
        m_allReaders.push_back(std::move(made));
    return kept;
}

void CsvChunks::parse(Chunk& chunk, ChunkReader& reader) const
{
    emptyRows(chunk);
    chunk.inputError.reset();
    chunk.error = nullptr;
    try {
        while (reader.csv->readCells(*chunk.rows)) {
        }
    } catch (const InputError& error) {
        chunk.inputError = error;
    } catch (...) {
        chunk.error = std::current_exception();
    }
    chunk.lines = reader.reader.line() - 1;
}

ChunkRows CsvChunks::place(Chunk* chunk)
{
    ChunkRows rows;
    if (m_inputError || m_error) {
        m_freeChunks.push(chunk);
        return rows;
    }
    if (chunk->range) {
        if (chunk->range->begin() != m_rangesReached)
            readAgain(*chunk);
        m_rangesReached = chunk->range->reached();
    }
    rows.linesBefore = m_linesBefore;
    rows.inputWaits = chunk->inputWaits;
    if (!chunk->rows->empty()) {
        chunk->rowsHandedOn = chunk->rows->size();
        rows.cells = std::move(chunk->rows);
    }
    if (chunk->inputError)
        m_inputError = atInputLine(*chunk->inputError);
    m_error = chunk->error;
    if (m_inputError || m_error)
        stop();
    m_linesBefore += chunk->lines;
    m_freeChunks.push(chunk);
    return rows;
}

void CsvChunks::emptyRows(Chunk& chunk) const
{
    if (chunk.rows) {
        chunk.rows->clear();
        return;
    }
    chunk.rows = m_recycledRows->take(m_layout.quantities.size(), chunk.rowsHandedOn);
}

std::unique_ptr<CsvChunks::ChunkReader> CsvChunks::midInputReader(CsvReader::ReadFunction read, std::size_t bufferBytes)
{
    auto reader = std::make_unique<ChunkReader>(std::move(read), m_chunks.dialect(), bufferBytes);
    reader->reader.startMidInput();
    reader->csv.emplace(reader->reader, m_layout);
    return reader;
}

InputError CsvChunks::atInputLine(const InputError& error) const
{
    // Line 0 after the first chunk is a compressed input that failed before its first line end.
    InputPosition position = error.position();
    position.line += m_linesBefore;
    return {position, error.what()};
}

} // namespace quorvel::drevane::decimate
