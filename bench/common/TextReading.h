// A read function over text held in memory, as the readers and decompression take their input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace quorvel::bench {

// Hands out `text` in the pieces asked for, then nothing; `text` must outlive the function.
inline auto readingOf(const std::string& text)
{
    return [&text, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        const std::size_t count = std::min(capacity, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, count);
        offset += count;
        return count;
    };
}

} // namespace quorvel::bench
