// Ranges of whole records of an input that can be read at any offset (a file), so that several
// threads read and parse them at once, each from its own offset, and no thread reads all the
// bytes in turn.
//
// A range ends where a line starts (after an LF, or after a CR that no LF follows) at or after
// its begin and the size wanted, which a look at a few bytes there tells. A line end inside a
// quoted field ends no record, and only the grammar run from a record's start knows it: reading
// a range runs the grammar over the bytes it gives, and when the range's end turns out to lie
// inside a record, reads on a line at a time to the next record end. The reader of the ranges in
// order then sees the next range begin short of where this one ended, and reads it again from
// there; so does a range after one that a shrinking file cut short.
#pragma once

#include "csv/CsvSyntax.h"

#include <cstdint>
#include <functional>

namespace quorvel::drevane::decimate {

// Fills `buffer` with up to `capacity` bytes of the input from `offset` on and returns how many;
// 0 at the end of the input. Throws std::system_error when reading fails.
using ReadAtFunction = std::function<std::size_t(char* buffer, std::size_t capacity, std::uint64_t offset)>;

struct LineStart {
    std::uint64_t offset = 0;
    // The input ended before a line started: `offset` is where, or `from` - 1 if it ended before.
    bool inputEnded = false;
};

// Where the first line at or after `from` (1 or more) starts.
[[nodiscard]] LineStart lineStartFrom(const ReadAtFunction& readAt, std::uint64_t from);

// The bytes of one range, in the shape of CsvReader::ReadFunction.
class RecordRange {
public:
    // An end past any input's.
    static constexpr std::uint64_t noEnd = ~std::uint64_t{0};

    // From `begin`, where a record starts, to `end`, or short of it where the input ends. The
    // function and the machine outlive this.
    RecordRange(const ReadAtFunction& readAt, const CsvMachine& machine, std::uint64_t begin, std::uint64_t end);

    [[nodiscard]] std::size_t read(char* buffer, std::size_t capacity);

    [[nodiscard]] std::uint64_t begin() const { return m_begin; }
    // As cut, before any reading on past it.
    [[nodiscard]] std::uint64_t end() const { return m_end; }
    // One past the last byte read; once read to its end, where the next record starts.
    [[nodiscard]] std::uint64_t reached() const { return m_position; }

private:
    const ReadAtFunction* m_readAt;
    RecordEnds m_recordEnds;
    std::uint64_t m_begin;
    std::uint64_t m_end;
    // Where the reading stops unless a record goes on past it.
    std::uint64_t m_limit;
    std::uint64_t m_position;
    bool m_atRecordEnd = true;
    bool m_ended = false;
};

} // namespace quorvel::drevane::decimate
