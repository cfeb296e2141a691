// A CSV reader's input that hands out `text` in pieces of at most `piece` bytes, as a pipe may;
// and a file's, read at any offset, in pieces as short.
#pragma once

#include "csv/CsvReader.h"
#include "csv/RecordRanges.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace drevane_test {

inline quorvel::drevane::decimate::CsvReader::ReadFunction readingInPieces(std::string text, std::size_t piece)
{
    return [text = std::move(text), piece, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        const std::size_t count = std::min({piece, capacity, text.size() - offset});
        std::memcpy(buffer, text.data() + offset, count);
        offset += count;
        return count;
    };
}

inline quorvel::drevane::decimate::ReadAtFunction readingAtInPieces(std::string text, std::size_t piece)
{
    return [text = std::move(text), piece](char* buffer, std::size_t capacity, std::uint64_t offset) {
        const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size()));
        const std::size_t count = std::min({piece, capacity, text.size() - from});
        std::memcpy(buffer, text.data() + from, count);
        return count;
    };
}

} // namespace drevane_test
