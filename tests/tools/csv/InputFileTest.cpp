#include "csv/InputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quorvel::drevane::decimate;

namespace {

// What a progress bar shows: how far the reads have reached, a byte read twice counted once, in
// whatever order the ranges of a file are read.
TEST(InputFileTest, BytesReadIsHowFarTheReadsReached)
{
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "input-file-test.csv";
    {
        std::ofstream file(path, std::ios::binary);
        file << std::string(10'000, 'x');
    }
    InputFile input(path.string());
    std::array<char, 4096> buffer{};
    ASSERT_EQ(input.read(buffer.data(), 1000), 1000U);
    EXPECT_EQ(input.bytesRead(), 1000U);
    struct Read {
        std::size_t capacity;
        std::uint64_t offset;
        std::uint64_t reached;
    };
    // A range read ahead of one before it, the look at its end, the range before, and a look at
    // the file's end.
    for (const Read& read :
         {Read{3000, 4000, 7000}, Read{1024, 6999, 8023}, Read{3000, 1000, 8023}, Read{4096, 9500, 10'000}}) {
        ASSERT_EQ(input.readAt(buffer.data(), read.capacity, read.offset),
                  std::min<std::uint64_t>(read.capacity, 10'000 - read.offset));
        EXPECT_EQ(input.bytesRead(), read.reached) << read.offset;
    }
    std::filesystem::remove(path);
}

} // namespace
