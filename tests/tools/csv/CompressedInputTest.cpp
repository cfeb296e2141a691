#include "csv/CompressedInput.h"
#include "support/Compressing.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate;
using drevane_test::bzip2;
using drevane_test::gzip;
using drevane_test::xz;
using drevane_test::zstd;

namespace {

// Rows of random numbers, so that the compressed form outgrows the reader's input buffer.
std::string recording(std::size_t rows)
{
    std::mt19937 random(7);
    std::string text = "time,a\n";
    for (std::size_t row = 0; row < rows; ++row)
        text += std::to_string(row) + ',' + std::to_string(random() % 100'000) + '\n';
    return text;
}

// A zstd frame of one raw block holding `content` (up to 255 bytes), without a content size,
// so that its window descriptor (exponent and mantissa) alone tells the decoder's window.
std::string zstdFrameWithWindow(char windowDescriptor, const std::string& content)
{
    std::string frame("\x28\xB5\x2F\xFD\x00", 5);
    frame += windowDescriptor;
    // The block header, little-endian: the size, a raw block, the last one.
    const auto blockHeader = static_cast<unsigned>(content.size() << 3 | 1);
    frame += static_cast<char>(blockHeader & 0xFF);
    frame += static_cast<char>(blockHeader >> 8);
    frame += '\0';
    return frame + content;
}

// A gzip member as the gzip tool may write it, with an extra field, a file name, a comment and
// the header's own checksum before the deflate data.
std::string gzipWithHeaderFields(const std::string& text)
{
    std::string member("\x1F\x8B\x08\x1E\x00\x00\x00\x00\x00\x03", 10);
    member += std::string("\x04\x00", 2) + "ab12" + "run.csv" + '\0' + "a recording" + '\0';
    const auto littleEndian = [&member](uLong value, int bytes) {
        for (int byte = 0; byte < bytes; ++byte)
            member += static_cast<char>(value >> (8 * byte) & 0xFF);
    };
    const auto crcOf = [](const std::string& bytes) {
        return crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    };
    littleEndian(crcOf(member), 2);
    member += drevane_test::deflated(text, -MAX_WBITS);
    littleEndian(crcOf(text), 4);
    littleEndian(static_cast<uLong>(text.size()), 4);
    return member;
}

std::string flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

struct CompressedCase {
    const char* name;
    std::string input;
    CompressedInput::Format format;
    std::string output;
    // The whole message, or its start when it ends in ": " (the decoder's reason follows).
    std::string error;
    // What of `output` must come out before the fault.
    enum class Output { Whole, Prefix, Unchecked } expected = Output::Whole;

    friend void PrintTo(const CompressedCase& c, std::ostream* out) { *out << c.name; }
};

struct Reading {
    std::string output;
    std::string error;
};

// Reads all of `input` handing out `sourceChunk` bytes a call, asking for `capacity` at a time.
Reading readThrough(const std::string& input, std::size_t sourceChunk, std::size_t capacity,
                    CompressedInput::Format& format, std::uint64_t& sourceBytesRead)
{
    std::size_t position = 0;
    CompressedInput compressed([&](char* buffer, std::size_t size) {
        const std::size_t count = std::min({size, sourceChunk, input.size() - position});
        std::memcpy(buffer, input.data() + position, count);
        position += count;
        return count;
    });
    Reading reading;
    std::vector<char> buffer(capacity);
    try {
        while (const std::size_t count = compressed.read(buffer.data(), buffer.size()))
            reading.output.append(buffer.data(), count);
    } catch (const CompressedInputError& error) {
        reading.error = error.what();
        // The fault stays: a later read reports it again.
        EXPECT_THROW(compressed.read(buffer.data(), buffer.size()), CompressedInputError);
    }
    format = compressed.format();
    sourceBytesRead = compressed.sourceBytesRead();
    return reading;
}

std::string caseName(const testing::TestParamInfo<CompressedCase>& info)
{
    return info.param.name;
}

class ReadsCompressedInput : public testing::TestWithParam<CompressedCase> {};

TEST_P(ReadsCompressedInput, WholeOrByteByByte)
{
    const CompressedCase& c = GetParam();
    std::optional<Reading> first;
    for (const auto& [sourceChunk, capacity] : {std::pair<std::size_t, std::size_t>{1 << 20, 1 << 16},
                                                {1, 1 << 16},
                                                {1 << 20, 1},
                                                {3, 4096},
                                                {4099, 12'345}}) {
        SCOPED_TRACE(testing::Message() << "source chunk " << sourceChunk << ", capacity " << capacity);
        CompressedInput::Format format{};
        std::uint64_t sourceBytesRead = 0;
        const Reading reading = readThrough(c.input, sourceChunk, capacity, format, sourceBytesRead);
        // Even where a fault leaves the output unchecked, it is the same however read.
        if (!first)
            first = reading;
        EXPECT_TRUE(reading.output == first->output) << reading.output.size() << " vs " << first->output.size();
        EXPECT_EQ(reading.error, first->error);
        EXPECT_EQ(format, c.format);
        if (c.error.size() >= 2 && c.error.compare(c.error.size() - 2, 2, ": ") == 0)
            EXPECT_EQ(reading.error.substr(0, c.error.size()), c.error) << reading.error;
        else
            EXPECT_EQ(reading.error, c.error);
        if (c.expected == CompressedCase::Output::Whole) {
            EXPECT_TRUE(reading.output == c.output) << reading.output.size() << " of " << c.output.size() << " bytes";
        } else if (c.expected == CompressedCase::Output::Prefix) {
            EXPECT_LT(reading.output.size(), c.output.size());
            EXPECT_TRUE(reading.output == c.output.substr(0, reading.output.size()));
        }
        if (reading.error.empty()) {
            EXPECT_EQ(sourceBytesRead, c.input.size());
        }
    }
}

std::vector<CompressedCase> wholeAndConcatenatedCases()
{
    const std::string text = recording(20'000);
    const std::string other = "time,b\n1,2\n";
    // A skippable frame: magic, little-endian length, then that many bytes that mean nothing.
    const std::string skippable = std::string("\x50\x2A\x4D\x18\x03\x00\x00\x00xyz", 11);
    const std::string lastSkippable = std::string("\x5F\x2A\x4D\x18\x01\x00\x00\x00z", 9);
    const std::string middleSkippable = std::string("\x53\x2A\x4D\x18\x00\x00\x00\x00", 8);
    using Format = CompressedInput::Format;
    return {
        {"gzip", gzip(text), Format::Gzip, text, ""},
        {"zstd", zstd(text), Format::Zstd, text, ""},
        {"plain", text, Format::Plain, text, ""},
        {"plainShorterThanAMagic", "a\n", Format::Plain, "a\n", ""},
        {"plainStartingLikeGzip",
         "\x1F"
         "a,b\n",
         Format::Plain,
         "\x1F"
         "a,b\n",
         ""},
        {"plainBinary", std::string("\x28\xB5\x2F\x00\xFF", 5), Format::Plain, std::string("\x28\xB5\x2F\x00\xFF", 5),
         ""},
        {"empty", "", Format::Plain, "", ""},
        {"gzipOfNothing", gzip(""), Format::Gzip, "", ""},
        {"zstdOfNothing", zstd(""), Format::Zstd, "", ""},
        {"gzipMembers", gzip(text) + gzip("") + gzip(other), Format::Gzip, text + other, ""},
        {"gzipWithHeaderFields", gzipWithHeaderFields(text) + gzipWithHeaderFields(other), Format::Gzip, text + other,
         ""},
        {"zstdFrames", zstd(text) + zstd("") + zstd(other), Format::Zstd, text + other, ""},
        {"zstdAfterSkippableFrame", skippable + zstd(other) + skippable, Format::Zstd, other, ""},
        // Any of the sixteen magics of a skippable frame, first or between frames.
        {"zstdAfterSkippableFramesOfOtherMagics", lastSkippable + zstd(other) + middleSkippable + zstd(other),
         Format::Zstd, other + other, ""},
        // A frame as zstd --long=31 writes it, with the largest window that is read.
        {"zstdWindowOf2GiB", zstdFrameWithWindow('\xA8', other), Format::Zstd, other, ""},
        {"bzip2", bzip2(text), Format::Bzip2, text, ""},
        {"bzip2OfNothing", bzip2(""), Format::Bzip2, "", ""},
        {"bzip2Streams", bzip2(text) + bzip2("") + bzip2(other), Format::Bzip2, text + other, ""},
        {"xz", xz(text), Format::Xz, text, ""},
        {"xzOfNothing", xz(""), Format::Xz, "", ""},
        {"xzStreams", xz(text) + xz("") + xz(other), Format::Xz, text + other, ""},
        {"plainStartingLikeBzip2", "BZh,a\n", Format::Plain, "BZh,a\n", ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Whole, ReadsCompressedInput, testing::ValuesIn(wholeAndConcatenatedCases()), caseName);

std::vector<CompressedCase> brokenCases()
{
    const std::string text = recording(20'000);
    const std::string gz = gzip(text);
    const std::string zst = zstd(text);
    const std::string bz2 = bzip2(text);
    const std::string xzText = xz(text);
    constexpr const char* gzipTruncated = "the gzip stream is truncated";
    constexpr const char* zstdTruncated = "the zstd stream is truncated";
    constexpr const char* bzip2Truncated = "the bzip2 stream is truncated";
    constexpr const char* xzTruncated = "the xz stream is truncated";
    using Format = CompressedInput::Format;
    constexpr auto prefix = CompressedCase::Output::Prefix;
    // Corrupt data decodes to something until the fault shows.
    constexpr auto unchecked = CompressedCase::Output::Unchecked;
    return {
        {"gzipMagicOnly", gz.substr(0, 2), Format::Gzip, text, gzipTruncated, prefix},
        {"gzipHeaderOnly", gz.substr(0, 10), Format::Gzip, text, gzipTruncated, prefix},
        {"gzipHalf", gz.substr(0, gz.size() / 2), Format::Gzip, text, gzipTruncated, prefix},
        // Without the trailer every byte is decoded, and the stream is still incomplete.
        {"gzipWithoutTrailer", gz.substr(0, gz.size() - 8), Format::Gzip, text, gzipTruncated},
        {"gzipOneByteShort", gz.substr(0, gz.size() - 1), Format::Gzip, text, gzipTruncated},
        {"gzipSecondMemberCut", gz + gz.substr(0, 20), Format::Gzip, text + text, gzipTruncated, prefix},
        {"zstdMagicOnly", zst.substr(0, 4), Format::Zstd, text, zstdTruncated, prefix},
        {"zstdHalf", zst.substr(0, zst.size() / 2), Format::Zstd, text, zstdTruncated, prefix},
        {"zstdWithoutChecksum", zst.substr(0, zst.size() - 4), Format::Zstd, text, zstdTruncated},
        {"zstdOneByteShort", zst.substr(0, zst.size() - 1), Format::Zstd, text, zstdTruncated},
        {"gzipCorruptInTheMiddle", flipped(gz, gz.size() / 2), Format::Gzip, text,
         "the gzip stream is corrupt: ", unchecked},
        {"gzipWrongChecksum", flipped(gz, gz.size() - 6), Format::Gzip, text,
         "the gzip stream is corrupt: incorrect data check"},
        {"gzipBadHeader", flipped(gz, 2), Format::Gzip, "", "the gzip stream is corrupt: unknown compression method"},
        {"gzipGarbageAfterMember", gz + "garbage", Format::Gzip, text,
         "the gzip stream is corrupt: incorrect header check"},
        // Told by its first byte, before a whole header could arrive.
        {"gzipByteOfGarbageAfterMember", gz + "x", Format::Gzip, text,
         "the gzip stream is corrupt: incorrect header check"},
        {"gzipMagicByteAfterMember", gz + "\x1F", Format::Gzip, text, gzipTruncated},
        {"gzipWrongLength", flipped(gz, gz.size() - 2), Format::Gzip, text, "the gzip stream is corrupt: "},
        // A member cut short in a way at which the inflater says it left more input than it had.
        {"gzipFaultLeavingMoreInput",
         std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\x2B\xC4\xCC\x4D\xD5\x49\xD4\x29\x2E\x5D\x2C\x29"
                     "\x2D\x65\x00\x00\x00",
                     27),
         Format::Gzip, text, "the gzip stream is corrupt: ", unchecked},
        {"zstdCorruptInTheMiddle", flipped(zst, zst.size() / 2), Format::Zstd, text,
         "the zstd stream is corrupt: ", unchecked},
        {"zstdWrongChecksum", flipped(zst, zst.size() - 1), Format::Zstd, text,
         "the zstd stream is corrupt: Restored data doesn't match checksum"},
        // A raw block of 8 bytes, then a block that does not decode: the 8 bytes still come out.
        {"zstdBadBlockAfterGoodOne",
         std::string("\x28\xB5\x2F\xFD\x04\x27\x40\x00\x00\x00\x00\x00\x00\x61\x2C\x73\x74\x61\x74\x74\x01", 21),
         Format::Zstd, std::string("\0\0\0\0a,st", 8), "the zstd stream is corrupt: Data corruption detected"},
        // A frame that declares 256 bytes and holds 3: libzstd refuses its last block whole,
        // however the input arrives.
        {"zstdWrongContentSize",
         std::string("\x28\xB5\x2F\xFD\x41\x00\x00\x00\x00\x00\x00\x00\x19\x00\x00\x00\x2D\xE6", 18), Format::Zstd, "",
         "the zstd stream is corrupt: Data corruption detected"},
        {"zstdGarbageAfterFrame", zst + "garbage", Format::Zstd, text,
         "the zstd stream is corrupt: Unknown frame descriptor"},
        // 2^31 + 2^28 bytes, the next window size after 2 GiB.
        {"zstdWindowOverTheLimit", zstdFrameWithWindow('\xA9', "t,a\n1,2\n"), Format::Zstd, "",
         "the zstd stream needs a window larger than 2048 MiB, the most that is read (zstd --long=31)"},
        {"bzip2MagicOnly", bz2.substr(0, 4), Format::Bzip2, text, bzip2Truncated, prefix},
        {"bzip2Half", bz2.substr(0, bz2.size() / 2), Format::Bzip2, text, bzip2Truncated, prefix},
        {"bzip2OneByteShort", bz2.substr(0, bz2.size() - 1), Format::Bzip2, text, bzip2Truncated},
        {"bzip2SecondStreamCut", bz2 + bz2.substr(0, 20), Format::Bzip2, text + text, bzip2Truncated, prefix},
        {"bzip2CorruptInTheMiddle", flipped(bz2, bz2.size() / 2), Format::Bzip2, text,
         "the bzip2 stream is corrupt: its data does not match its checks", unchecked},
        // The unit of output that a fault falls in is dropped, the same one however read.
        {"bzip2WrongChecksum", flipped(bz2, bz2.size() - 3), Format::Bzip2, text,
         "the bzip2 stream is corrupt: its data does not match its checks", prefix},
        {"bzip2GarbageAfterStream", bz2 + "garbage", Format::Bzip2, text,
         "the bzip2 stream is corrupt: no bzip2 stream follows"},
        {"xzMagicOnly", xzText.substr(0, 6), Format::Xz, text, xzTruncated, prefix},
        {"xzHalf", xzText.substr(0, xzText.size() / 2), Format::Xz, text, xzTruncated, prefix},
        {"xzWithoutFooter", xzText.substr(0, xzText.size() - 12), Format::Xz, text, xzTruncated},
        {"xzOneByteShort", xzText.substr(0, xzText.size() - 1), Format::Xz, text, xzTruncated},
        {"xzCorruptInTheMiddle", flipped(xzText, xzText.size() / 2), Format::Xz, text,
         "the xz stream is corrupt: ", unchecked},
        // Too short for a stream header, or long enough to be no header.
        {"xzShortGarbageAfterStream", xzText + "garbage", Format::Xz, text, xzTruncated},
        {"xzGarbageAfterStream", xzText + "garbage after the stream", Format::Xz, text,
         "the xz stream is corrupt: its data does not match its checks", prefix},
    };
}

INSTANTIATE_TEST_SUITE_P(Broken, ReadsCompressedInput, testing::ValuesIn(brokenCases()), caseName);

// Plain input goes from the source straight into the caller's buffer once the first bytes are
// handed out: each read is one read of the source, of the caller's size.
TEST(CompressedInputTest, PlainInputIsReadStraightThrough)
{
    std::vector<std::size_t> requested;
    std::size_t left = 3 * 4096;
    CompressedInput input([&](char* buffer, std::size_t size) {
        requested.push_back(size);
        const std::size_t count = std::min(size, left);
        std::memset(buffer, 'x', count);
        left -= count;
        return count;
    });
    std::vector<char> buffer(4096);
    std::size_t total = 0;
    while (const std::size_t count = input.read(buffer.data(), buffer.size()))
        total += count;
    EXPECT_EQ(total, 3 * 4096U);
    EXPECT_EQ(input.sourceBytesRead(), 3 * 4096U);
    EXPECT_EQ(requested, (std::vector<std::size_t>{6, 4096, 4096, 4096, 4096}));
}

} // namespace
