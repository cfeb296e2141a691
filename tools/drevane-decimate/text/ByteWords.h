// Text read eight bytes at a time: a word holds eight bytes, the first in its lowest byte, and
// tests on all of them at once flag a byte by setting its high bit.
#pragma once

#include <cstdint>
#include <cstring>

namespace quorvel::drevane::decimate {

using ByteWord = std::uint64_t;

inline constexpr ByteWord highBits = 0x8080808080808080;

// The word with `byte` (0 to 255) in each of its bytes.
constexpr ByteWord eachByte(unsigned byte)
{
    return 0x0101010101010101 * ByteWord{byte};
}

inline ByteWord loadWord(const char* bytes)
{
    ByteWord word = 0;
    std::memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// Where the first flagged byte of a word with at least one lies.
inline int firstFlaggedByte(ByteWord flags)
{
    return __builtin_ctzll(flags) / 8;
}

} // namespace quorvel::drevane::decimate
