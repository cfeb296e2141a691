/*
 * Reads a measurement's rows on a thread of its own and gives them to the caller of readRow in
 * batches, through a bounded queue under one mutex. The worker fills one batch while the caller
 * reads another, so the rows themselves are touched without the lock, and spent batches go back
 * for refilling. start must come before the first readRow, which would otherwise wait for a batch
 * forever.
 */
#include "input/ReadAhead.h"

namespace quorvel::drevane::decimate {
namespace {

// A batch is handed over at the latest at this size, and the queue holds a few batches: enough
// to ride out the unevenness of either side, little enough to keep memory flat.
constexpr std::size_t maxBatchRows = 1024;
// With the batch being filled and the one being taken, at most 6 * 1024 = 6144 rows are held.
constexpr std::size_t maxReadyBatches = 4;

} // namespace

ReadAhead::ReadAhead(MeasurementCsv& source) : m_source(source), m_filling(emptyBatch()), m_taking(emptyBatch()) {}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ReadAhead::setBetweenBatches(std::function<bool()> betweenBatches)
{
    m_betweenBatches = std::move(betweenBatches);
}

void ReadAhead::start()
{
    m_bytesRead.store(m_source.reader().bytesRead(), std::memory_order_relaxed);
    // Hands over a batch that is not yet full, so that rows already parsed are not held back while
    // the reader waits for input.
    m_source.reader().setBeforeRead([this] { return handOver(); });
    m_thread = std::thread([this] { readAll(); });
}

bool ReadAhead::readRow(MeasurementRow& row)
{
    while (m_nextRow == m_taking.rows.size()) {
        // Looked at only once the batch's rows are used up, so the rows before an error come
        // first; it stays set, and a further call throws it again.
        if (m_taking.error)
            std::rethrow_exception(m_taking.error);
        if (m_taking.last || m_ended || !takeNextBatch())
            return false;
    }
    row.line = m_taking.rows.line(m_nextRow);
    row.ticks = m_taking.rows.ticks(m_nextRow);
    row.values = m_taking.rows.values(m_nextRow);
    ++m_nextRow;
    return true;
}

bool ReadAhead::handOver()
{
    m_bytesRead.store(m_source.reader().bytesRead(), std::memory_order_relaxed);
    if (m_filling.rows.size() != 0 && !publish())
        m_takerGone = true;
    return !m_takerGone;
}

void ReadAhead::readAll()
{
    try {
        while (m_source.readCells(m_filling.rows)) {
            if (m_filling.rows.size() == maxBatchRows && !publish())
                return;
        }
    } catch (...) {
        m_filling.error = std::current_exception();
    }
    if (m_takerGone)
        return;
    m_filling.last = true;
    static_cast<void>(publish());
}

bool ReadAhead::publish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ready.size() < maxReadyBatches || m_stopping; });
    if (m_stopping)
        return false;
    m_ready.push_back(std::move(m_filling));
    if (m_spareBatches.empty()) {
        m_filling = emptyBatch();
    } else {
        m_filling = std::move(m_spareBatches.back());
        m_spareBatches.pop_back();
    }
    m_changed.notify_all();
    return true;
}

bool ReadAhead::takeNextBatch()
{
    if (m_betweenBatches && !m_betweenBatches()) {
        m_ended = true;
        return false;
    }
    m_taking.rows.clear();
    m_taking.error = nullptr;
    std::unique_lock lock(m_mutex);
    m_spareBatches.push_back(std::move(m_taking));
    // Needs no check of m_stopping: the worker's closing batch, with last set, ends the wait even
    // when no rows are left.
    m_changed.wait(lock, [this] { return !m_ready.empty(); });
    m_taking = std::move(m_ready.front());
    m_ready.pop_front();
    m_nextRow = 0;
    m_changed.notify_all();
    return true;
}

ReadAhead::Batch ReadAhead::emptyBatch()
{
    return Batch(m_source.quantities().size());
}

} // namespace quorvel::drevane::decimate
