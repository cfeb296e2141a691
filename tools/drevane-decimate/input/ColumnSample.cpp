/*
 * Samples the header and up to sampleRows rows to tell the text columns, then leaves `read`
 * handing out again what the sampling consumed. sampleColumns moves the caller's function into a
 * shared Recording, which recordingInto fills while the sampling reader pulls bytes, and which
 * replaying empties before it goes on with the live input. A failed read is kept there too, so
 * that it comes up again only after the bytes that preceded it.
 */
#include "input/ColumnSample.h"

#include <cstring>
#include <memory>

namespace quorvel::drevane::decimate {
namespace {

// The bytes read so far and how the reading went, kept to be read again.
struct Recording {
    CsvReader::ReadFunction read;
    std::string bytes;
    std::exception_ptr error;
};

CsvReader::ReadFunction recordingInto(const std::shared_ptr<Recording>& recording)
{
    return [recording](char* buffer, std::size_t capacity) {
        // Once a read has failed, a further one fails the same way without touching the input
        // again.
        if (recording->error)
            std::rethrow_exception(recording->error);
        std::size_t count = 0;
        try {
            count = recording->read(buffer, capacity);
        } catch (...) {
            recording->error = std::current_exception();
            throw;
        }
        recording->bytes.append(buffer, count);
        return count;
    };
}

CsvReader::ReadFunction replaying(std::shared_ptr<Recording> recording)
{
    return [recording = std::move(recording), offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        if (offset < recording->bytes.size()) {
            const std::size_t count = std::min(capacity, recording->bytes.size() - offset);
            std::memcpy(buffer, recording->bytes.data() + offset, count);
            offset += count;
            // The recorded bytes are freed once handed out; with size and offset both 0 the test
            // above fails from then on, and calls go to the kept error or the live input. With 10
            // bytes recorded and a capacity of 6, the calls give 6, then 4, then whatever the
            // input has next.
            if (offset == recording->bytes.size()) {
                recording->bytes = std::string();
                offset = 0;
            }
            return count;
        }
        if (recording->error)
            std::rethrow_exception(recording->error);
        return recording->read(buffer, capacity);
    };
}

} // namespace

ColumnSample sampleColumns(CsvReader::ReadFunction& read, const CsvDialect& dialect, const CsvSettings& settings)
{
    const auto recording = std::make_shared<Recording>();
    recording->read = std::move(read);
    CsvReader reader(recordingInto(recording), dialect);
    std::size_t rows = 0;
    ColumnSample sample{settings, {}, false};
    {
        MeasurementCsv csv(reader, settings);
        sample.namesReadAsLatin1 = csv.namesReadAsLatin1();
        const RowLayout& layout = csv.layout();
        std::vector<bool> text(layout.columnCount, false);
        std::vector<bool> numbers(layout.columnCount, false);
        try {
            // The record that a stop cuts short is left out.
            while (settings.columns.empty() && rows < sampleRows && csv.nextRecord() && !reader.stopped()) {
                for (const std::size_t index : layout.valueColumns) {
                    if (index >= reader.fieldCount())
                        continue;
                    const CellKind kind = kindOfCell(reader.field(index), layout);
                    text[index] = text[index] || kind == CellKind::Text;
                    numbers[index] = numbers[index] || kind == CellKind::Number;
                }
                // Once a row is sampled, the rows at hand will do: a read after a short one may
                // wait for a stream being written.
                if (++rows == 1)
                    reader.stopAtShortRead(sampleBytes);
            }
        } catch (const InputError&) {
            // The reading proper meets it again, in its place.
        }
        for (std::size_t index = 0; index < text.size(); ++index) {
            // A column with neither flag, its cells missing in all the rows seen, is not marked as
            // text; nor is one with a single number among its texts.
            if (text[index] && !numbers[index]) {
                sample.settings.textColumns.push_back(index);
                sample.textColumns.push_back(csv.columnNames()[index]);
            }
        }
    }
    read = replaying(recording);
    return sample;
}

} // namespace quorvel::drevane::decimate
