// Reads and parses the rows of a CSV in a thread of its own, ahead of the thread that takes them,
// and hands them over in batches through a short queue: parsing overlaps with decimating, and
// memory stays bounded. Rows come out in their order; an exception from the reader comes out of
// readRow where it was thrown, after every row before it.
#pragma once

#include "input/MeasurementCsv.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel::drevane::decimate {

class ReadAhead : public MeasurementRows {
public:
    explicit ReadAhead(MeasurementCsv& source);
    // Waits for the reading thread: at once, unless it is waiting for input.
    ~ReadAhead() override;

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Called in the taking thread each time it moves on to the next batch, before it may wait;
    // false ends the rows there.
    void setBetweenBatches(std::function<bool()> betweenBatches);
    // From then on only the reading thread touches the source and its reader.
    void start();

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_source.quantities(); }
    [[nodiscard]] TimeFormat timeFormat() const override { return m_source.timeFormat(); }
    [[nodiscard]] std::vector<std::string> warnings() const override { return m_source.warnings(); }
    [[nodiscard]] bool readRow(MeasurementRow& row) override;

    // The input's bytes read so far, as of the last time the reading thread was about to read.
    [[nodiscard]] std::uint64_t bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    struct Batch {
        explicit Batch(std::size_t quantities) : rows(quantities) {}

        RowCells rows;
        std::exception_ptr error;
        bool last = false;
    };

    void readAll();
    // Before each read of the input, which may wait: hands over the rows read so far, so that
    // they are not held back meanwhile. False once the taker has gone.
    bool handOver();
    // Waits for room in the queue; false when the taker has gone.
    bool publish();
    // False when the between-batches call ended the rows.
    bool takeNextBatch();
    Batch emptyBatch();

    // Set before start(), read-only after: the source belongs to the reading thread from then on.
    MeasurementCsv& m_source;
    std::function<bool()> m_betweenBatches;

    // Shared, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    std::vector<Batch> m_spareBatches;
    bool m_stopping = false;

    // The reading thread's.
    Batch m_filling;
    bool m_takerGone = false;
    std::atomic<std::uint64_t> m_bytesRead{0};

    // The taking thread's.
    Batch m_taking;
    std::size_t m_nextRow = 0;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace quorvel::drevane::decimate
