// A CSV reader's input that hands out `text` in pieces of at most `piece` bytes, as a pipe may.
#pragma once

#include "csv/CsvReader.h"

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

} // namespace drevane_test
