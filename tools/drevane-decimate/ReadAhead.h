// Reads and parses the rows of a CSV in a thread of its own, ahead of the thread that takes them,
// and hands them over in batches through a short queue: parsing overlaps with decimating, and
// memory stays bounded. The taking thread builds each row's values itself, so that they are
// allocated and released by the thread that uses them. Rows come out in their order; an
// exception from the reader comes out of readRow where it was thrown, after every row before it.
#pragma once

#include "MeasurementCsv.h"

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

    // Called in the taking thread each time it moves on to the next batch, before it may wait.
    void setBetweenBatches(std::function<void()> betweenBatches);
    // From then on only the reading thread touches the source.
    void start();

    const std::vector<Quantity>& quantities() const override { return m_source.quantities(); }
    bool readRow(MeasurementRow& row) override;

    // For the reading thread, from within the source: hands over the rows read so far. Call it
    // before the source may wait for input, so that they are not held back meanwhile.
    void handOver();

private:
    struct Batch {
        explicit Batch(std::size_t quantities) : rows(quantities) {}

        RowCells rows;
        std::exception_ptr error;
        bool last = false;
    };
    struct Stopped {};

    void readAll();
    // Waits for room in the queue; false when the taker has gone.
    bool publish();
    void takeNextBatch();
    Batch emptyBatch();

    MeasurementCsv& m_source;
    std::function<void()> m_betweenBatches;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    std::vector<Batch> m_spareBatches;
    bool m_stopping = false;

    Batch m_filling;
    Batch m_taking;
    std::size_t m_nextRow = 0;
    std::thread m_thread;
};

} // namespace quorvel::drevane::decimate
