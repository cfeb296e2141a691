/*
 * Checks that rows parsed on a reading thread reach the taker in order, and that the thread stops
 * early when told to. Each test generates CSV text, builds the chain of readers over it with
 * open(), calls start(), then takes rows with readRow() until it returns false or throws. Setup
 * that must precede reading, such as setBetweenBatches(), goes between open() and start().
 */
#include "input/ReadAhead.h"
#include "support/ReadingInPieces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quorvel::drevane::decimate;
using testing::HasSubstr;

namespace {

// Rows "t,t*2", far more than the queue holds, with row `badRow` (from 0) given a bad value.
std::string measurement(int rows, int badRow = -1)
{
    std::string csv = "time,value\n";
    for (int row = 0; row < rows; ++row)
        csv += std::to_string(row) + "," + (row == badRow ? "x" : std::to_string(row * 2)) + "\n";
    return csv;
}

class ReadAheadTest : public testing::Test {
protected:
    explicit ReadAheadTest() = default;

    void open(const std::string& csv)
    {
        const auto read = drevane_test::readingInPieces(csv, 4096);
        m_reader = std::make_unique<CsvReader>([this, read](char* buffer, std::size_t capacity) mutable {
            const std::size_t count = read(buffer, capacity);
            m_handedOut += count;
            return count;
        });
        m_csv = std::make_unique<MeasurementCsv>(*m_reader, CsvSettings());
        m_rows = std::make_unique<ReadAhead>(*m_csv);
    }

    // Bytes given to the CSV reader so far. Declared before the reader, whose callback writes to
    // it, so it outlives that callback.
    std::size_t m_handedOut = 0;
    // Each of these three is built on the one before; reverse destruction ends m_rows first, while
    // what it reads from still exists.
    std::unique_ptr<CsvReader> m_reader;
    std::unique_ptr<MeasurementCsv> m_csv;
    std::unique_ptr<ReadAhead> m_rows;
};

TEST_F(ReadAheadTest, HandsOverEveryRowInOrder)
{
    open(measurement(10'000));
    m_rows->start();
    MeasurementRow row;
    int count = 0;
    while (m_rows->readRow(row)) {
        // Times are in seconds and a tick is 100 ns, so row 3 must have 30,000,000 ticks.
        ASSERT_EQ(row.ticks, static_cast<unsigned long long>(count) * 10'000'000) << count;
        ASSERT_EQ(row.values[0], count * 2.0);
        ASSERT_EQ(row.line, static_cast<std::uint64_t>(count) + 2);
        ++count;
    }
    EXPECT_EQ(count, 10'000);
}

// The reading thread fills the queue and waits for room; going away must end it there, without
// reading the rest of the input.
TEST_F(ReadAheadTest, StopsTheReadingThreadThatWaitsToPublish)
{
    const std::string csv = measurement(200'000);
    open(csv);
    m_rows->start();
    MeasurementRow row;
    ASSERT_TRUE(m_rows->readRow(row));
    m_rows.reset();
    // Read only after the reset, when the reading thread no longer adds to it.
    EXPECT_LT(m_handedOut, csv.size());
}

TEST_F(ReadAheadTest, AnErrorInTheReaderReachesTheTakerAfterTheRowsBeforeIt)
{
    open(measurement(5'000, 3'000));
    m_rows->start();
    MeasurementRow row;
    int count = 0;
    try {
        while (m_rows->readRow(row))
            ++count;
        FAIL() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(count, 3'000);
        EXPECT_EQ(error.position().line, 3'002u);
        // Columns count fields, not characters: in "3000,x" the bad value is field 2.
        EXPECT_EQ(error.position().column, 2u);
        EXPECT_THAT(error.what(), HasSubstr("\"x\""));
    }
}

TEST_F(ReadAheadTest, EndsTheRowsWhenTheCallBetweenBatchesSaysSo)
{
    open(measurement(10'000));
    int calls = 0;
    // True on the first call and false on the second, so some rows arrive but not all 10,000.
    m_rows->setBetweenBatches([&calls] { return ++calls < 2; });
    m_rows->start();
    MeasurementRow row;
    int count = 0;
    while (m_rows->readRow(row))
        ++count;
    EXPECT_EQ(calls, 2);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 10'000);
}

} // namespace
